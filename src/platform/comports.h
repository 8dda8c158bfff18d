#pragma once

#include <QString>

namespace norvane::platform {

// The device behind a port name "COM" + n: the value of key "COMn" in
// section "ports" of "norvane.ini" in the program directory when there is
// one, else /dev/ttyS<n-1>. A name that is not "COM" followed by a positive
// decimal number names no device: the result is empty.
QString SerialDeviceFor(const QString &commPort);

} // namespace norvane::platform
