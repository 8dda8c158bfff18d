#pragma once

#include "simmachine_options.h"

namespace norvane::tools::sim {

// A program as the control punches it out: the start characters, every line
// of text with the line end given (whatever the file used), the stop
// characters. A last line without a line end in the file gets one.
Bytes frameProgram(const Bytes &text, const Bytes &start, const Bytes &lineEnd, const Bytes &stop);

} // namespace norvane::tools::sim
