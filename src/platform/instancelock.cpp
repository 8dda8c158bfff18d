#include "instancelock.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace norvane::platform {

InstanceLock::InstanceLock(const QString &name)
    : m_name(name)
{
}

InstanceLock::~InstanceLock()
{
    release();
}

// Empty when Qt finds no usable runtime directory at all; a path built on an
// empty directory would name a file in "/" instead.
QString InstanceLock::lockFilePath(const QString &name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return {};
    return dir + QLatin1Char('/') + name + QLatin1String(".lock");
}

InstanceLock::Result InstanceLock::acquire()
{
    if (isHeld())
        return Result::Acquired;

    const QString path = lockFilePath(m_name);
    if (path.isEmpty())
        return Result::Failed;

    // O_CLOEXEC: a program the station starts would otherwise hold the lock
    // on after the station has ended. O_NOFOLLOW: a link planted in the
    // runtime directory must not make us create or lock some other file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::Failed;

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

// The file stays: removing it would let the next process lock a new inode
// while a late starter still locks the old one, and both would run.
void InstanceLock::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
}

} // namespace norvane::platform
