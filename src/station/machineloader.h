#pragma once

#include "station/transfersettings.h"

#include <QString>

namespace norvane::config {
class ProfileReader;
}

namespace norvane::station {

// What loading a machine shows in the main window.
class MachineView
{
public:
    virtual ~MachineView() = default;

    virtual void ShowMachineName(const QString &name) = 0;
    // Switches "Empfang", then "Senden".
    virtual void EnableTransfers(bool enabled) = 0;
};

// Reads the profile Name (".mfi" appended unless the name holds it) into
// settings, shows the machine's name and enables both transfers.
//
// A profile that does not open: "Fehler beim Öffnen von " + Name, both
// transfers disabled, nothing else changed. A load that stops early keeps
// what it read before the failing key and disables both transfers: after a
// port, baud rate or data-bits value that is no whole number with the message
// "Maschinendatei fehlerhaft!", after a code outside 0..255 or a failed read
// by throwing norvane::Error. The profile is closed in every case. False
// when the profile did not open.
bool LoadMachine(const QString &Name, config::ProfileReader &profile, TransferSettings &settings,
                 MachineView &view);

// Value is the number text's value, also on failure; a failure shows
// "Maschinendatei fehlerhaft!".
bool StrictInt(const QString &Text, qint32 &Value);

} // namespace norvane::station
