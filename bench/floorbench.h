#pragma once

#include "benchcontext.h"
#include "benchtable.h"

namespace norvane::bench {

// The send window as the operator runs it (bench-sendprobe: the window, its
// status bar and its lamp panel, in a process of its own) against the floor
// writer (bench-floorwrite: one thread paced as the port is, sending the
// same bytes to the same simulated machine): the processor time of the
// whole program while it sends and while it waits for the start character,
// and the characters that reach the machine after each of its XOFFs. A row
// fails when the machine did not receive exactly the bytes of the program,
// from either writer.
QList<Row> floorRows(const Context &context);

} // namespace norvane::bench
