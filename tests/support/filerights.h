#pragma once

#include <sys/fsuid.h>
#include <sys/types.h>
#include <unistd.h>

namespace norvane::test {

// Root writes through permission bits. For its lifetime this thread reaches
// files with the rights of another user (nobody, unless told), so that a
// read-only folder is one for the code under test too; the process and its
// other threads keep theirs. A process that is not root has a user's rights
// already and keeps them.
class FileRightsOf
{
public:
    static constexpr uid_t Nobody = 65534;
    static constexpr gid_t NoGroup = 65534;

    explicit FileRightsOf(uid_t user = Nobody, gid_t group = NoGroup)
    {
        if (::geteuid() != 0)
            return;
        ::setfsgid(group);
        ::setfsuid(user);
        m_switched = true;
    }
    ~FileRightsOf()
    {
        if (!m_switched)
            return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    FileRightsOf(const FileRightsOf &) = delete;
    FileRightsOf &operator=(const FileRightsOf &) = delete;

    // True when this thread's rights are another user's: as root, only
    // inside the scope of a FileRightsOf. An invalid id changes nothing and
    // tells the one in force.
    static bool inForce() { return ::setfsuid(uid_t(-1)) != 0; }

private:
    bool m_switched = false;
};

} // namespace norvane::test
