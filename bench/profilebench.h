#pragma once

#include "benchcontext.h"
#include "benchtable.h"

namespace norvane::bench {

// Machine profiles: loading one, filling the main window's machine list
// from a folder of many, and the program's start until its main window
// shows with them (bench-startprobe, a process of its own). The profiles
// are the demo's, built with the profile tools and grown to 60 records.
// Baselines: reading the same bytes plainly, listing the same folder, the
// same start with one profile.
QList<Row> profileRows(const Context &context);

} // namespace norvane::bench
