#pragma once

#include "simmachine_control.h"
#include "simmachine_options.h"

#include <string>

namespace norvane::tools::sim {

// What the simulated machine tells at the end.
struct Report
{
    std::string device;
    Frame frame;
    // Every character that arrived, flow control of --obey-xoff included.
    long lineChars = 0;
    // From the start of the first character to the end of the last: a line
    // kept busy throughout gives a share of exactly 1.
    double firstToLast = 0;
    ControlInput::Counts control;
    long sent = 0;
    long sendsDone = 0;
    long sendPauses = 0;
    // How often the station's side was full, so that the send had to wait.
    long sendBlocked = 0;
    long openings = 0;
    bool realtime = false;
    // The line as the station set the device, when it did.
    std::string stationLine;

    double charsPerSecond() const;
    double lineShare() const;
};

std::string reportText(const Report &report);
std::string reportJson(const Report &report);

} // namespace norvane::tools::sim
