#pragma once

#include "benchcontext.h"
#include "benchtable.h"

namespace norvane::bench {

// Sending a program line by line through the real port and the send loop to
// the simulated machine: how much of the line time it uses, and the bytes
// per second and processor time per megabyte at the machine's fastest line.
// The baseline writes the same lines with write() on the same kind of pty,
// unpaced. A row fails when the machine did not receive exactly the bytes
// of the program.
QList<Row> sendRows(const Context &context);

} // namespace norvane::bench
