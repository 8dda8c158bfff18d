#pragma once

#include "simmachine_options.h"

namespace norvane::tools::sim {

// Plays the machine on a new pseudo-terminal until an end that the options
// name, SIGINT or SIGTERM: the device first on standard output, the report
// last on standard error and in --report. The exit code.
int runOnPty(const Options &options, const Bytes &program);

} // namespace norvane::tools::sim
