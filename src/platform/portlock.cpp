/*
 * Finds and describes a serial-port lock file that another process holds: PortLockFile rebuilds
 * where QSerialPort would put it, FindPortLock reads its owner, process number and program, and
 * PortLockReason turns that into one German line for the operator. Nothing here creates or removes
 * a lock file; the code only looks.
 */
#include "portlock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::platform {

namespace {

QString userName(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    // When the lookup fails or finds no entry, the number itself stands for the owner, e.g.
    // "1001".
    return QString::number(uid);
}

} // namespace

// QSerialPort's own rule, which it keeps to itself.
QString PortLockFile(const QString &device)
{
    static const char *const Directories[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                              "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"};
    const bool asGiven = device.startsWith(u'/') || device.startsWith(QLatin1String("./"))
        || device.startsWith(QLatin1String("../"));
    // "ttyUSB0" becomes "/dev/ttyUSB0" and the name "ttyUSB0"; "/dev/serial/by-id/x" gives
    // "serial_by-id_x".
    const QString location = asGiven ? device : QStringLiteral("/dev/") + device;
    QString name = location.startsWith(QLatin1String("/dev/")) ? location.mid(5) : location;
    name.replace(u'/', u'_');
    for (const char *directory : Directories) {
        const QFileInfo dir(QString::fromLatin1(directory));
        const QString path = dir.filePath() + QLatin1String("/LCK..") + name;
        // A directory is chosen when it already holds the file, even if it cannot be written, or
        // when it is writable.
        if (dir.isReadable() && (QFile::exists(path) || dir.isWritable()))
            return path;
    }
    return {};
}

std::optional<PortLock> FindPortLock(const QString &device)
{
    const QString path = PortLockFile(device);
    struct stat status = {};
    // No path or a failed stat means no lock; otherwise st_uid gives the owner.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    PortLock lock;
    lock.file = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the file has gone since the stat, so the unresolved path
    // stands.
    if (lock.file.isEmpty())
        lock.file = path;
    lock.owner = userName(status.st_uid);
    // QLockFile writes the process number, the program and the host, one a
    // line; the lock files of older programs hold the number alone.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // At most 4096 bytes are read; lines.value gives an empty array for a missing line, so a
        // file holding only the number leaves program empty.
        const QList<QByteArray> lines = file.read(4096).split('\n');
        bool isNumber = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&isNumber);
        if (isNumber && pid > 0) {
            lock.pid = pid;
            lock.program = QString::fromUtf8(lines.value(1).trimmed());
            // A process of another user runs too when it may not be signalled.
            lock.running = ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
        }
    }
    return lock;
}

QString PortLockReason(const QString &commPort, const QString &device, const PortLock &lock)
{
    const QString port = QStringLiteral("%1 (%2)").arg(commPort, device);
    const QString holder = lock.program.isEmpty()
        ? QStringLiteral("PID %1").arg(lock.pid)
        : QStringLiteral("%1 (PID %2)").arg(lock.program).arg(lock.pid);
    // Three cases: the holder runs; a holder is named but has ended; or no usable process number,
    // because the file could not be read or its first line is not a positive number.
    if (lock.running) {
        return QStringLiteral("%1 ist von einem anderen Programm belegt: %2 des Benutzers %3 hält die Sperrdatei "
                              "%4; die Schnittstelle wird frei, wenn es sie schließt oder endet")
            .arg(port, holder, lock.owner, lock.file);
    }
    if (lock.pid > 0) {
        return QStringLiteral("%1 ist gesperrt: Die Sperrdatei %2 des Benutzers %3 stammt von %4, das nicht mehr "
                              "läuft; nur %3 oder root kann sie löschen: rm %2")
            .arg(port, lock.file, lock.owner, holder);
    }
    return QStringLiteral("%1 ist gesperrt: Die Sperrdatei %2 des Benutzers %3 nennt kein laufendes Programm; "
                          "benutzt keines die Schnittstelle, kann %3 oder root sie löschen: rm %2")
        .arg(port, lock.file, lock.owner);
}

} // namespace norvane::platform
