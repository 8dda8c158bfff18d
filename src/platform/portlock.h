#pragma once

#include <QString>

#include <optional>

namespace norvane::platform {

// The lock file that QSerialPort keeps for an open device in the system's
// lock directory (/run/lock/LCK..ttyUSB0), as another process left it. The
// directory is sticky: only the file's owner and root can remove the file,
// so a lock that a process of another user left behind when it died keeps
// every other user out until one of them does.
struct PortLock
{
    QString file;          // its path, links resolved
    QString owner;         // the user the file belongs to: the name, else the number
    qint64 pid = 0;        // the process named in it; 0 when it names none
    QString program;       // the program named in it, as QLockFile writes it; may be empty
    bool running = false;  // that process runs
};

// Where QSerialPort keeps the lock file of device (the path handed to it):
// LCK.. and the device's name below /dev, "/" written as "_", in the first
// of its lock directories that is readable and holds the file or is
// writable; empty when none is.
QString PortLockFile(const QString &device);

// The lock file of device, when there is one.
std::optional<PortLock> FindPortLock(const QString &device);

// One line for standard error: which lock keeps commPort (device) from
// opening, whose it is, and what the operator can do about it.
QString PortLockReason(const QString &commPort, const QString &device, const PortLock &lock);

} // namespace norvane::platform
