#include "platform/instancelock.h"
#include "support/envguard.h"
#include "support/scratchdir.h"

#include <QtTest>

#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using norvane::platform::InstanceLock;
using norvane::test::EnvGuard;
using norvane::test::ScratchDir;
using Result = InstanceLock::Result;

namespace {


// Ends and collects a child process whatever the outcome of the test.
struct ChildGuard
{
    pid_t pid = 0;
    ~ChildGuard()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Forks a child that tries to take the lock, tells the result through a pipe
// ('A', 'H' or 'F') and then waits to be killed.
pid_t forkHolder(const QString &name, char *answer)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        InstanceLock lock(name);
        const Result result = lock.acquire();
        const char c = result == Result::Acquired ? 'A' : result == Result::HeldElsewhere ? 'H' : 'F';
        if (::write(fds[1], &c, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(fds[1]);
    *answer = 0;
    if (pid > 0 && ::read(fds[0], answer, 1) != 1)
        *answer = '?';
    ::close(fds[0]);
    return pid;
}

} // namespace

class TstInstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lockFilePathIsInRuntimeDirectory();
    void oneHolderAtATime();
    void killedHolderDoesNotBlock();
    void startedProgramDoesNotInheritLock();
    void failsWhereNoLockFileCanBeOpened_data();
    void failsWhereNoLockFileCanBeOpened();
    void failsWithoutRuntimeDirectory();

private:
    std::unique_ptr<ScratchDir> m_runtimeDir;
    std::unique_ptr<EnvGuard> m_runtimeEnv;
};

void TstInstanceLock::initTestCase()
{
    m_runtimeDir = std::make_unique<ScratchDir>();
    QFile::setPermissions(m_runtimeDir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_runtimeEnv = std::make_unique<EnvGuard>("XDG_RUNTIME_DIR",
                                              QFile::encodeName(m_runtimeDir->path().chopped(1)));
}

void TstInstanceLock::lockFilePathIsInRuntimeDirectory()
{
    QCOMPARE(InstanceLock::lockFilePath(QStringLiteral("Norvane")),
             m_runtimeDir->path(QStringLiteral("Norvane.lock")));
}

void TstInstanceLock::oneHolderAtATime()
{
    const QString name = QStringLiteral("one-holder");
    const QString file = InstanceLock::lockFilePath(name);
    {
        InstanceLock first(name);
        QCOMPARE(first.acquire(), Result::Acquired);
        QVERIFY(first.isHeld());
        QCOMPARE(first.acquire(), Result::Acquired);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0600u);

        InstanceLock second(name);
        QCOMPARE(second.acquire(), Result::HeldElsewhere);
        QVERIFY(!second.isHeld());
        QCOMPARE(InstanceLock(QStringLiteral("other-name")).acquire(), Result::Acquired);

        first.release();
        QVERIFY(!first.isHeld());
        QCOMPARE(second.acquire(), Result::Acquired);
        QCOMPARE(first.acquire(), Result::HeldElsewhere);
    }
    // Destroying the holder released it; the file stays, so every process
    // keeps locking the same inode.
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(InstanceLock(name).acquire(), Result::Acquired);
}

void TstInstanceLock::killedHolderDoesNotBlock()
{
    const QString name = QStringLiteral("killed-holder");
    char answer = 0;
    ChildGuard holder{forkHolder(name, &answer)};
    QVERIFY(holder.pid > 0);
    QCOMPARE(answer, 'A');
    InstanceLock lock(name);
    QCOMPARE(lock.acquire(), Result::HeldElsewhere);

    QCOMPARE(::kill(holder.pid, SIGKILL), 0);
    QCOMPARE(::waitpid(holder.pid, nullptr, 0), holder.pid);
    holder.pid = 0;

    QCOMPARE(lock.acquire(), Result::Acquired);
}

void TstInstanceLock::startedProgramDoesNotInheritLock()
{
    const QString name = QStringLiteral("inherited");
    InstanceLock station(name);
    QCOMPARE(station.acquire(), Result::Acquired);

    char sleepName[] = "sleep";
    char seconds[] = "30";
    char *argv[] = {sleepName, seconds, nullptr};
    ChildGuard program;
    QCOMPARE(::posix_spawnp(&program.pid, "sleep", nullptr, nullptr, argv, environ), 0);
    station.release();

    // The kernel lets the spawning parent go on a moment before it closes the
    // child's close-on-exec descriptors, hence the retries; an inherited lock
    // would stay held for the whole sleep.
    InstanceLock next(name);
    QTRY_COMPARE_WITH_TIMEOUT(next.acquire(), Result::Acquired, 2000);
    QCOMPARE(::waitpid(program.pid, nullptr, WNOHANG), 0); // still sleeping
}

void TstInstanceLock::failsWhereNoLockFileCanBeOpened_data()
{
    QTest::addColumn<QString>("obstacle");

    QTest::newRow("directory") << "directory";
    // Followed, the link would create and lock a file of the attacker's choice.
    QTest::newRow("symbolic link") << "link";
}

void TstInstanceLock::failsWhereNoLockFileCanBeOpened()
{
    QFETCH(QString, obstacle);

    const QString name = "blocked-by-" + obstacle;
    const QString file = InstanceLock::lockFilePath(name);
    const QString target = m_runtimeDir->path(QStringLiteral("link-target"));
    if (obstacle == QLatin1String("directory"))
        QVERIFY(QDir().mkdir(file));
    else
        QVERIFY(QFile::link(target, file));

    InstanceLock lock(name);
    QCOMPARE(lock.acquire(), Result::Failed);
    QVERIFY(!lock.isHeld());
    QVERIFY(!QFileInfo::exists(target));
}

void TstInstanceLock::failsWithoutRuntimeDirectory()
{
    // Qt tries to create a missing runtime directory and falls back to one
    // below TMPDIR; with neither possible there is none at all.
    ScratchDir scratch;
    const QString notADirectory = scratch.write(QStringLiteral("file"), "x");
    EnvGuard runtime("XDG_RUNTIME_DIR", QFile::encodeName(scratch.path("no/such/dir")));
    EnvGuard tmp("TMPDIR", QFile::encodeName(notADirectory));

    InstanceLock lock(QStringLiteral("no-runtime"));
    QCOMPARE(lock.acquire(), Result::Failed);
    QVERIFY(!lock.isHeld());
    QVERIFY(!QFileInfo::exists(scratch.path("no")));
}

QTEST_GUILESS_MAIN(TstInstanceLock)
#include "tst_instancelock.moc"
