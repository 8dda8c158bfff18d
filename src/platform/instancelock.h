#pragma once

#include <QString>

namespace norvane::platform {

// Lets one process at a time hold a name, on an advisory lock (flock) of a
// file named after it in the user's runtime directory. The system drops the
// lock with the process, so a crashed holder never blocks the next start.
class InstanceLock
{
public:
    enum class Result {
        Acquired,
        HeldElsewhere,  // another process (or another InstanceLock) holds the name
        Failed,         // the lock file could not be created or locked
    };

    explicit InstanceLock(const QString &name);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Result acquire();
    bool isHeld() const { return m_fd >= 0; }
    void release();

    // $XDG_RUNTIME_DIR (or Qt's fallback runtime directory) + "/" + name + ".lock".
    static QString lockFilePath(const QString &name);

private:
    QString m_name;
    int m_fd = -1;
};

} // namespace norvane::platform
