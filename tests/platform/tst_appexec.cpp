/*
 * Tests TAppExec, which starts a program by name with a list of parameters and returns without
 * waiting for it. Most tests run a shell recorder that writes the path it ran as, its pid and each
 * argument to the file named by $RECORD, then poll for that file and compare what the child really
 * received. Every start goes through errorOf, which turns a thrown Error into its text and success
 * into the started marker, so outcomes compare as strings. A Fixture supplies the scratch
 * directory, the recorder and $RECORD; other tests cover the command-line text, the length limit,
 * the search for bare names, error texts, reaping and the child's signal state.
 */
#include "platform/appexec.h"
#include "platform/error.h"
#include "support/envguard.h"
#include "support/scratchdir.h"

#include <QtTest>

#include <clocale>
#include <csignal>
#include <optional>
#include <pthread.h>

using norvane::Error;
using norvane::platform::TAppExec;
using norvane::test::EnvGuard;
using norvane::test::ScratchDir;

namespace {

// Writes what it was started with to $RECORD: the path it was run as, its
// pid, then each argument on a line of its own. The file appears in one
// rename, so a reader never sees half of it. With $LINGER set it then stays
// alive as that many seconds of sleep, under the same pid.
const QByteArray recorderScript = R"(#!/bin/sh
{
    printf '%s\n' "$0" "$$"
    for arg in "$@"; do printf '%s\n' "$arg"; done
} > "$RECORD.part"
mv "$RECORD.part" "$RECORD"
if [ -n "$LINGER" ]; then exec sleep "$LINGER"; fi
)";

// The record as the recorder wrote it: the first line is the path it ran as, the second its pid,
// and every further line one argument.
struct Record
{
    QString program;
    pid_t pid = 0;
    QStringList args;
};

// Polls every 5 ms for up to 5 seconds; since the recorder renames the finished file into place,
// the file existing means its contents are complete. Returns nullopt on timeout, on a file that
// cannot be opened, or with fewer than the two fixed lines.
std::optional<Record> waitForRecord(const QString &file)
{
    QDeadlineTimer deadline(5000);
    while (!QFileInfo::exists(file)) {
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(5);
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Every line the recorder writes ends in a newline, so split leaves one empty element at the
    // end; e.g. "p\n42\n" gives "p", "42", "". Only that one is dropped, so an empty argument
    // still shows as an empty line.
    lines.removeLast(); // what follows the last newline
    if (lines.size() < 2)
        return std::nullopt;
    Record record;
    record.program = lines.takeFirst();
    // toLongLong gives 0 for text that is no number, which leaves the pid 0.
    record.pid = pid_t(lines.takeFirst().toLongLong());
    record.args = lines;
    return record;
}

// For a writer that does not rename: waits until file holds marker.
QByteArray waitForContent(const QString &file, const QByteArray &marker)
{
    // Reopens and rereads the whole file each round, since the writer fills it in place; on
    // timeout the result is empty and the caller's later checks fail.
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray content = f.readAll();
            if (content.contains(marker))
                return content;
        }
        QThread::msleep(5);
    }
    return {};
}

// One signal mask of /proc/<pid>/status, e.g. "SigBlk:\t0000000000004002".
quint64 signalMask(const QByteArray &status, const QByteArray &field)
{
    // The leading "\n" matches field only at the start of a line. The value starts after the
    // newline and the field, is trimmed of its tab, and its 16 hex digits are read: the example
    // above gives 0x4002. An absent field gives index -1, so callers check first that the text
    // holds it.
    const qsizetype at = status.indexOf("\n" + field);
    return status.mid(at + 1 + field.size()).trimmed().left(16).toULongLong(nullptr, 16);
}

// /proc masks keep signal n in bit n-1: signal 15 gives 1 << 14 = 0x4000, and 0x4002 holds signals
// 2 and 15.
constexpr quint64 bitOf(int signal)
{
    return quint64(1) << (signal - 1);
}

bool processExists(pid_t pid)
{
    // The entry stays while the process runs and, after it ends, until its parent collects its
    // status.
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Its parentheses set it apart from every "Cannot start ..." text the tests expect.
const QString started = QStringLiteral("(started)");

// The text of the Error that Execute() throws, or started.
QString errorOf(const TAppExec &exec)
{
    // Only Error is caught; any other exception leaves errorOf and fails the test that called it.
    try {
        exec.Execute();
    } catch (const Error &error) {
        return error.text();
    }
    return started;
}

QString writeProgram(const ScratchDir &dir, const QString &relative, bool executable = true)
{
    // The file gets owner read and write, plus execute unless executable is false; setPermissions
    // sets the whole mode, so group and others get nothing. A copy without execute lets tests
    // reach Permission denied and see the search pass over it.
    const QString file = dir.write(relative, recorderScript);
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        permissions |= QFile::ExeOwner;
    QFile::setPermissions(file, permissions);
    return file;
}


// A scratch directory with the recorder in it, and $RECORD naming a file
// beside it.
struct Fixture
{
    // Members are built in declaration order, so dir must come first: recorder and record both
    // name files inside it.
    ScratchDir dir;
    QString recorder = writeProgram(dir, QStringLiteral("recorder.sh"));
    QString record = dir.path(QStringLiteral("record.txt"));
    // $RECORD is where the recorder writes; encodeName gives the path in file-system bytes.
    EnvGuard recordEnv{"RECORD", QFile::encodeName(record)};
};

// Ends a lingering child whatever the outcome of the test.
struct KillOnExit
{
    // Only a positive pid is signalled; tests set it to 0 once the child is known to be gone, so a
    // pid that another process has taken over is not hit.
    pid_t pid = 0;
    ~KillOnExit()
    {
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
};

} // namespace

class TstAppExec : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void passesEachParameterUnchanged_data();
    void passesEachParameterUnchanged();
    void refusesTooLongCommandLine();
    void mapsBackslashes();
    void findsBareName_data();
    void findsBareName();
    void reportsStartFailures_data();
    void reportsStartFailures();
    void reportsInEnglishWhateverTheLocale();
    void doesNotWaitAndLeavesNoZombie();
    void childGetsDefaultSignalState_data();
    void childGetsDefaultSignalState();
};

// CommandLine() puts one blank before each parameter and quotes nothing; an empty parameter keeps
// its blank, so {"", "x"} gives "edit" + " " + "" + " " + "x" = "edit  x", with two blanks.
void TstAppExec::commandLine_data()
{
    QTest::addColumn<QString>("exeName");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("expected");

    QTest::newRow("program only") << "C:\\CNC\\edit.exe" << QStringList() << "C:\\CNC\\edit.exe";
    QTest::newRow("one blank before each parameter")
            << "edit" << QStringList{"O1.nc", "-r"} << "edit O1.nc -r";
    QTest::newRow("no quoting") << "edit" << QStringList{"my file.nc", "\"q\""}
                                << "edit my file.nc \"q\"";
    QTest::newRow("empty parameter keeps its blank") << "edit" << QStringList{"", "x"} << "edit  x";
}

void TstAppExec::commandLine()
{
    QFETCH(QString, exeName);
    QFETCH(QStringList, params);
    QFETCH(QString, expected);

    // CommandLine() only builds text; nothing is started here.
    const TAppExec exec{exeName, params};
    QCOMPARE(exec.CommandLine(), expected);
}

// Each row holds characters that a shell, Windows quoting or splitting on blanks would change;
// every parameter must reach the child as one argument with the same text, and "none" must give no
// argument at all.
void TstAppExec::passesEachParameterUnchanged_data()
{
    QTest::addColumn<QStringList>("params");

    QTest::newRow("none") << QStringList();
    QTest::newRow("plain") << QStringList{"O1234.nc", "-t"};
    QTest::newRow("blanks inside one parameter")
            << QStringList{"two words", " leading", "trailing ", "a  b"};
    QTest::newRow("shell characters")
            << QStringList{"a&b", "x|y;z", "$HOME", "`id`", "*", "> out", "%PATH%"};
    QTest::newRow("quotes") << QStringList{"\"double\"", "'single'", "it's", "\"open"};
    QTest::newRow("backslashes")
            << QStringList{"C:\\CNC\\O1.nc", "\\\\server\\share", "end\\", "\\\""};
    QTest::newRow("empty parameter") << QStringList{"", "after empty", ""};
    QTest::newRow("non-ASCII") << QStringList{"Maße.nc", "Öl"};
}

void TstAppExec::passesEachParameterUnchanged()
{
    QFETCH(QStringList, params);
    Fixture f;

    // Execute() must return without an Error; the record then shows what the child was given.
    QCOMPARE(errorOf(TAppExec{f.recorder, params}), started);

    const std::optional<Record> record = waitForRecord(f.record);
    QVERIFY(record);
    QCOMPARE(record->program, f.recorder);
    QCOMPARE(record->args, params);
}

void TstAppExec::refusesTooLongCommandLine()
{
    Fixture f;
    // Builds a TAppExec whose command line is exactly length characters: the path, one blank, then
    // x's. With a 40-character recorder path and length 512, the parameter holds 512 − 40 − 1 =
    // 471 x's.
    auto withLength = [&](qsizetype length) {
        const QString param(length - f.recorder.size() - 1, QLatin1Char('x'));
        return TAppExec{f.recorder, {param}};
    };

    const TAppExec tooLong = withLength(TAppExec::MaxCommandLine + 1);
    // The expected message gives the limit: 512 is MaxCommandLine + 1, so MaxCommandLine is 511.
    QCOMPARE(tooLong.CommandLine().size(), 512);
    // The refused start gets a record file of its own, so a child started despite the refusal
    // would leave refused.txt and could not be mistaken for the later, allowed start.
    const QString refusedRecord = f.dir.path(QStringLiteral("refused.txt"));
    {
        EnvGuard recordEnv("RECORD", QFile::encodeName(refusedRecord));
        QCOMPARE(errorOf(tooLong),
                 QStringLiteral("Command line too long: 512 characters, at most 511 are allowed"));
    }

    // Exactly MaxCommandLine characters is still allowed and must start.
    const TAppExec longest = withLength(TAppExec::MaxCommandLine);
    QCOMPARE(errorOf(longest), started);
    const std::optional<Record> record = waitForRecord(f.record);
    QVERIFY(record);
    QCOMPARE(record->args, longest.ExeParams);
    // Started before the one that has just finished, the refused line would
    // have left its record by now.
    QVERIFY(!QFileInfo::exists(refusedRecord));
}

void TstAppExec::mapsBackslashes()
{
    Fixture f;
    // Every "/" of the absolute path becomes "\"; the record must show the slash form, so
    // Execute() maps the backslashes back before starting.
    QString windowsName = f.recorder;
    windowsName.replace(QLatin1Char('/'), QLatin1Char('\\'));

    QCOMPARE(errorOf(TAppExec{windowsName, {"x"}}), started);

    const std::optional<Record> record = waitForRecord(f.record);
    QVERIFY(record);
    QCOMPARE(record->program, f.recorder);
}

// What a directory gets in findsBareName: no recorder, an executable copy, or a copy without the
// execute bit.
enum class Copy { None, Executable, NotExecutable };

// expectedDir names the directory whose copy must run: the program directory from NORVANE_DIR is
// searched before PATH, and a copy there that cannot be executed is passed over.
void TstAppExec::findsBareName_data()
{
    QTest::addColumn<Copy>("inProgramDir");
    QTest::addColumn<Copy>("onPath");
    QTest::addColumn<QString>("expectedDir");

    QTest::newRow("program directory") << Copy::Executable << Copy::None << "program";
    QTest::newRow("along PATH") << Copy::None << Copy::Executable << "bin";
    QTest::newRow("program directory before PATH") << Copy::Executable << Copy::Executable
                                                   << "program";
    QTest::newRow("not executable in program directory, executable along PATH")
            << Copy::NotExecutable << Copy::Executable << "bin";
}

void TstAppExec::findsBareName()
{
    QFETCH(Copy, inProgramDir);
    QFETCH(Copy, onPath);
    QFETCH(QString, expectedDir);

    Fixture f;
    const QString name = QStringLiteral("norvane-test-recorder");
    const QString programDir = f.dir.mkdir(QStringLiteral("program/"));
    const QString binDir = f.dir.mkdir(QStringLiteral("bin/"));
    // Every copy writes to the same $RECORD, so the path in the record tells which copy ran.
    if (inProgramDir != Copy::None)
        writeProgram(f.dir, "program/" + name, inProgramDir == Copy::Executable);
    if (onPath != Copy::None)
        writeProgram(f.dir, "bin/" + name, onPath == Copy::Executable);
    EnvGuard norvaneDir("NORVANE_DIR", QFile::encodeName(programDir));
    // bin goes first on PATH, ahead of the inherited entries; chopped(1) drops binDir's trailing
    // separator.
    EnvGuard path("PATH", QFile::encodeName(binDir.chopped(1)) + ':' + qgetenv("PATH"));

    QCOMPARE(errorOf(TAppExec{name, {"x"}}), started);

    const std::optional<Record> record = waitForRecord(f.record);
    QVERIFY(record);
    // cleanPath on both sides makes the comparison ignore doubled or trailing separators in how
    // each path was joined.
    QCOMPARE(QDir::cleanPath(record->program), QDir::cleanPath(f.dir.path(expectedDir + '/' + name)));
    QCOMPARE(record->args, QStringList{"x"});
}

// The expected text is "Cannot start ", the name as given after %1 is replaced, ": " and the
// reason; a missing file gives No such file or directory, while a file without execute or a
// directory gives Permission denied.
void TstAppExec::reportsStartFailures_data()
{
    QTest::addColumn<QString>("exeName"); // %1 is the scratch directory
    QTest::addColumn<QString>("reason");

    const QString missing = QStringLiteral("No such file or directory");
    const QString denied = QStringLiteral("Permission denied");
    QTest::newRow("missing file") << "%1missing.exe" << missing;
    // Once the backslashes become slashes, this names a file under folders that do not exist, so
    // it fails as missing.
    QTest::newRow("missing folder, backslashes") << "%1no\\such\\edit.exe" << missing;
    QTest::newRow("not executable") << "%1plain.txt" << denied;
    QTest::newRow("directory") << "%1folder" << denied;
    QTest::newRow("bare name nowhere") << "norvane-no-such-program" << missing;
    // NORVANE_DIR is the scratch directory, where plain.txt lies without the execute bit; found
    // nowhere else, the bare name fails as denied rather than missing.
    QTest::newRow("bare name not executable in program directory") << "plain.txt" << denied;
    // The file exists and may be executed, but Windows would refuse the name.
    QTest::newRow("wildcard in name") << "%1?History.exe" << missing;
    // An empty name gives "Cannot start : No such file or directory".
    QTest::newRow("empty name") << "" << missing;
}

void TstAppExec::reportsStartFailures()
{
    QFETCH(QString, exeName);
    QFETCH(QString, reason);

    Fixture f;
    // ?History.exe is written executable, so only its name can make its start fail.
    writeProgram(f.dir, QStringLiteral("plain.txt"), false);
    writeProgram(f.dir, QStringLiteral("?History.exe"));
    f.dir.mkdir(QStringLiteral("folder"));
    EnvGuard norvaneDir("NORVANE_DIR", QFile::encodeName(f.dir.path()));
    // The message must quote the path as given, with any backslashes still in it.
    exeName.replace(QLatin1String("%1"), f.dir.path());

    QCOMPARE(errorOf(TAppExec{exeName, {"x"}}),
             QStringLiteral("Cannot start %1: %2").arg(exeName, reason));
}

// Switches the C library to a German locale, in which a locale-dependent error text would read
// differently, and expects the English reason anyway.
void TstAppExec::reportsInEnglishWhateverTheLocale()
{
    // setlocale returns a name that its next call may overwrite, so the name is copied before the
    // locale changes.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("no German locale installed");
    ScratchDir dir;
    const QString missing = dir.path(QStringLiteral("missing.exe"));

    const QString text = errorOf(TAppExec{missing, {}});
    // Restored before QCOMPARE, since a failing comparison returns from the test and would leave
    // the German locale for the tests after it.
    std::setlocale(LC_ALL, previous.c_str());

    QCOMPARE(text, QStringLiteral("Cannot start %1: No such file or directory").arg(missing));
}

void TstAppExec::doesNotWaitAndLeavesNoZombie()
{
    Fixture f;
    // With LINGER set, the recorder turns into a 30-second sleep under the same pid, so the
    // process is still alive after Execute() returns if Execute() did not wait.
    EnvGuard linger("LINGER", "30");

    QCOMPARE(errorOf(TAppExec{f.recorder, {}}), started);

    const std::optional<Record> record = waitForRecord(f.record);
    QVERIFY(record);
    // Set at once, so any later failure still kills the sleeping child.
    KillOnExit child{record->pid};
    QVERIFY2(processExists(record->pid), "Execute() returned only after the program ended");

    // SIGTERM ends the sleep; the /proc entry then goes only once the child's status is collected,
    // which this test never does itself.
    QCOMPARE(::kill(record->pid, SIGTERM), 0);
    // A zombie keeps its /proc entry until somebody collects its status.
    QTRY_VERIFY_WITH_TIMEOUT(!processExists(record->pid), 5000);
    // The child is gone, so the guard must not signal its pid, which another process may now hold.
    child.pid = 0;
}

void TstAppExec::childGetsDefaultSignalState_data()
{
    QTest::addColumn<int>("signal");
    // false means the signal is set to ignored instead of blocked.
    QTest::addColumn<bool>("blocked"); // else ignored

    QTest::newRow("SIGINT ignored here") << SIGINT << false;
    QTest::newRow("SIGTERM blocked here") << SIGTERM << true;
}

// Exec keeps both ignored and blocked signals; the started program must see
// neither, or it cannot be interrupted. cp copies its own /proc status, which
// shows the signal state exactly as exec left it (a shell would alter it).
void TstAppExec::childGetsDefaultSignalState()
{
    QFETCH(int, signal);
    QFETCH(bool, blocked);

    Fixture f;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigset_t oldMask;
    // Zero-initialized, so no signals are held during the handler and no flags are set.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldAction = {};
    // Blocking uses pthread_sigmask and changes only this thread, the one that calls Execute();
    // ignoring through sigaction changes the whole process.
    if (blocked)
        pthread_sigmask(SIG_BLOCK, &only, &oldMask);
    else
        sigaction(signal, &ignore, &oldAction);

    // cp is a bare name, so it is found along PATH; it copies its own status to the record file.
    const QString error = errorOf(TAppExec{"cp", {"/proc/self/status", f.record}});

    // Restored right after Execute() and before any check, so a failing check cannot leave the
    // test process with the signal blocked or ignored.
    if (blocked)
        pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    else
        sigaction(signal, &oldAction, nullptr);
    QCOMPARE(error, started);

    // cp writes in place, so the test waits for the SigCgt line, which follows SigBlk and SigIgn
    // in the status text.
    const QByteArray status = waitForContent(f.record, "SigCgt:");
    QVERIFY(status.contains("\nSigBlk:") && status.contains("\nSigIgn:"));
    // The signal's bit must be clear in both of the child's masks.
    QCOMPARE(signalMask(status, "SigBlk:") & bitOf(signal), 0u);
    QCOMPARE(signalMask(status, "SigIgn:") & bitOf(signal), 0u);
}

// Runs the tests under QCoreApplication, without widgets.
QTEST_GUILESS_MAIN(TstAppExec)
#include "tst_appexec.moc"
