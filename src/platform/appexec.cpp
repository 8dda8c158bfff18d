#include "appexec.h"

#include "error.h"
#include "paths.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <locale.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <optional>
#include <system_error>
#include <thread>
#include <vector>

extern char **environ;

namespace norvane::platform {

namespace {

enum class Lookup { Exact, AlongPath };

// The operator gets the reason in English whatever locale the station runs
// in, so the text comes from the C locale, not from strerror().
QString systemErrorText(int code)
{
    const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (cLocale == locale_t(nullptr))
        return QStringLiteral("system error %1").arg(code);
    const QString text = QString::fromLatin1(strerror_l(code, cLocale));
    freelocale(cLocale);
    return text;
}

// exec() keeps ignored signals ignored and blocked signals blocked. The
// station's own state (Qt blocks signals in some threads, a desktop launcher
// may ignore SIGINT) must not make an editor deaf to Ctrl+C or to kill.
int initAttributes(posix_spawnattr_t *attributes)
{
    if (const int rc = posix_spawnattr_init(attributes))
        return rc;
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setsigdefault(attributes, &all);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    return 0;
}

// Returns 0 or the error code of the failed start; glibc's posix_spawn waits
// for the exec and hands back its errno, so a missing or refused file shows
// up here rather than as a child that exits with 127.
int spawn(const QByteArray &file, Lookup lookup, const QList<QByteArray> &params, pid_t *pid)
{
    std::vector<char *> argv;
    argv.reserve(size_t(params.size()) + 2);
    argv.push_back(const_cast<char *>(file.constData()));
    for (const QByteArray &param : params)
        argv.push_back(const_cast<char *>(param.constData()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (const int rc = initAttributes(&attributes))
        return rc;
    const int rc = lookup == Lookup::AlongPath
            ? posix_spawnp(pid, file.constData(), nullptr, &attributes, argv.data(), environ)
            : posix_spawn(pid, file.constData(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

// Like execvp, with the program directory searched before PATH. A file there
// that may not be executed does not hide one of the same name along PATH, but
// its "Permission denied" is what the operator hears when PATH has none.
int startBareName(const QString &name, const QList<QByteArray> &params, pid_t *pid)
{
    int refused = 0;
    const QString local = programDirectory() + name;
    if (!name.isEmpty() && QFileInfo(local).isFile()) {
        const int rc = spawn(QFile::encodeName(local), Lookup::Exact, params, pid);
        if (rc != EACCES)
            return rc;
        refused = rc;
    }
    const int rc = spawn(QFile::encodeName(name), Lookup::AlongPath, params, pid);
    return rc == ENOENT && refused != 0 ? refused : rc;
}

int startProgram(const QString &exeName, const QStringList &exeParams, pid_t *pid)
{
    const std::optional<QString> path = fsPath(exeName);
    if (!path)
        return ENOENT;
    QList<QByteArray> params;
    params.reserve(exeParams.size());
    for (const QString &param : exeParams)
        params.append(param.toLocal8Bit());
    if (path->contains(QLatin1Char('/')))
        return spawn(QFile::encodeName(*path), Lookup::Exact, params, pid);
    return startBareName(*path, params, pid);
}

// Nobody waits for the programs the station starts, so each one gets a
// thread that collects its exit status; without it every program that ended
// would stay a zombie until the station itself ends.
void reapWhenEnded(pid_t pid)
{
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &error) {
        // The program runs; failing here would tell the operator otherwise.
        qWarning("cannot watch started process %d: %s", int(pid), error.what());
    }
}

} // namespace

QString TAppExec::CommandLine() const
{
    QString line = ExeName;
    for (const QString &param : ExeParams) {
        line += QLatin1Char(' ');
        line += param;
    }
    return line;
}

void TAppExec::Execute() const
{
    const qsizetype length = CommandLine().size();
    if (length > MaxCommandLine) {
        throw Error(QStringLiteral("Command line too long: %1 characters, at most %2 are allowed")
                            .arg(length)
                            .arg(MaxCommandLine));
    }

    pid_t pid = 0;
    if (const int rc = startProgram(ExeName, ExeParams, &pid))
        throw Error(QStringLiteral("Cannot start %1: %2").arg(ExeName, systemErrorText(rc)));
    reapWhenEnded(pid);
}

} // namespace norvane::platform
