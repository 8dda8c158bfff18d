#pragma once

#include <QString>

namespace norvane::platform {

// The reason behind a system error number, as the operator reads it. The
// reasons a serial port meets most (no right to the device, device busy,
// missing or gone, an input/output error) are German whatever the process
// locale; others come from the system, in the locale's language.
QString SystemReason(int error);

// The same for a text that Qt made from a system error number (what
// QSerialPort reports when the device does not open): one of the reasons
// above in German, anything else unchanged.
QString SystemReasonOf(const QString &qtText);

} // namespace norvane::platform
