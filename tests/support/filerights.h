#pragma once

#include <grp.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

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

// More than FileRightsOf: for its lifetime this thread is another user
// altogether (nobody, unless told), without root's groups and without the
// capabilities that root has besides its file rights: root opens a device
// that another program holds exclusively (TIOCEXCL), another user does not.
// Threads that it starts meanwhile are that user too. The process and its
// other threads keep theirs; a process that is not root is a user already
// and stays as it is.
class ThreadUser
{
public:
    explicit ThreadUser(uid_t user = FileRightsOf::Nobody, gid_t group = FileRightsOf::NoGroup)
    {
        if (::geteuid() != 0)
            return;
        m_groups.resize(std::size_t(::getgroups(0, nullptr)));
        m_groups.resize(std::size_t(std::max(0, ::getgroups(int(m_groups.size()), m_groups.data()))));
        // The system calls themselves: the C library's wrappers would change
        // every thread of the process. Only the effective ids change, so
        // that root's come back at the end.
        ::syscall(SYS_setgroups, 0, nullptr);
        ::syscall(SYS_setresgid, -1, group, -1);
        ::syscall(SYS_setresuid, -1, user, -1);
        m_switched = true;
    }
    ~ThreadUser()
    {
        if (!m_switched)
            return;
        ::syscall(SYS_setresuid, -1, 0, -1);
        ::syscall(SYS_setresgid, -1, 0, -1);
        ::syscall(SYS_setgroups, m_groups.size(), m_groups.data());
    }
    ThreadUser(const ThreadUser &) = delete;
    ThreadUser &operator=(const ThreadUser &) = delete;

private:
    bool m_switched = false;
    std::vector<gid_t> m_groups;
};

} // namespace norvane::test
