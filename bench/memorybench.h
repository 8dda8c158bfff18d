#pragma once

#include "benchcontext.h"
#include "benchtable.h"

namespace norvane::bench {

// The memory of the send window while it sends a long program (megabytes
// of the NC samples over and over) through the real port to the simulated
// machine at its fastest line (bench-sendprobe, a process of its own),
// against the same window idle with its port open.
QList<Row> memoryRows(const Context &context, int megabytes);

} // namespace norvane::bench
