#pragma once

#include "station/commandline.h"
#include "station/transfersettings.h"

#include <QString>

namespace norvane::station {

// The family's directories from "main.ini". Each is a prefix to which a file
// name or pattern is appended as it stands, so a directory is written with
// its trailing separator; nothing adds one.
struct SuitePaths
{
    QString DirMain;     // the settings program "palomir.exe"
    QString DirInbox;    // where received programs are saved
    QString DirOutbox;   // what the send window lists
    QString DirMachine;  // the machine profiles
};

// What the main window sets up at start and the transfer windows read.
struct StationState
{
    CommandLineOptions Cmd;
    SuitePaths Suite;
    qint32 PortType = 0;
    TransferSettings Settings;
};

} // namespace norvane::station
