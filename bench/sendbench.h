#pragma once

#include "benchcontext.h"
#include "benchtable.h"

namespace norvane::bench {

// Sending a program line by line through the real port to the simulated
// machine: how much of the line time it uses, and how many characters still
// reach the machine after its XOFF. The baseline writes the same lines with
// write() on the same kind of pty.
QList<Row> sendRows(const Context &context);

} // namespace norvane::bench
