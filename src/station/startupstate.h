#pragma once

#include "station/stationstate.h"

namespace norvane::station {

// Reads the suite paths from "main.ini" in the program directory, section
// "path". Leaves the INI module pointing at that file. When the file gives no
// machine directory, or names one that does not exist, says so in a line on
// standard error.
SuitePaths ReadSuitePaths();

// Reads the port type from "norvane.ini", section "main", in the directory
// the INI module was last pointed at. Leaves the INI module on that section.
qint32 ReadPortType();

// The machine to load at start: the one named on the command line, else the
// key "maschine" of the section ReadPortType() read; empty when neither names one.
QString StartMachineName(const CommandLineOptions &cmd);

// A line on standard error: the settings file that ReadPortType read names
// the machine Name, whose profile ProfileFile does not open.
void ReportUnopenedStartMachine(const QString &Name, const QString &ProfileFile);

} // namespace norvane::station
