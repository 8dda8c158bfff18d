#pragma once

#include "benchcontext.h"
#include "benchtable.h"

namespace norvane::bench {

// Receiving a program of a million lines through a pseudo-terminal into the
// receive window: the real port, the reception and the editor together
// (bench-receiveprobe, a process of its own). The baseline reads the same
// bytes with read() from the same kind of pty. Then the operator typing
// into such a program, at its start, middle and end, against typing into
// the empty editor.
QList<Row> receiveRows(const Context &context);

} // namespace norvane::bench
