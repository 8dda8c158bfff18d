/*
 * Builds and measures three rows about machine profiles: loading one profile, filling the main
 * window's machine list from a folder of many, and starting the program until its main window is
 * painted. makeSetup writes the grown profiles and four program directories under the context's
 * work directory. It runs once, on the first measure call of any row, and all rows share its
 * result. A setup problem therefore turns every row into a failed figure with the same message.
 * Loads and plain reads are counted in this process for about a second each. The fill and start
 * figures come from bench-startprobe, run as a child process whose environment points it at one of
 * the prepared directories.
 */
#include "profilebench.h"

#include "profiletext.h"

#include "config/ncmachine_io.h"
#include "station/machineloader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace norvane::bench {

namespace {

constexpr int ManyProfiles = 2000;
constexpr int ProfileRecords = 60;
// One second in nanoseconds: loadsPerSecond and readsPerSecond repeat their work until it has
// elapsed, so each rate averages at least this long.
constexpr qint64 MeasureNs = 1000000000;
// With five starts the median is times[2], the middle value once sorted.
constexpr int Starts = 5;
constexpr int FillRounds = 7;
// Bounds each wait on bench-startprobe: for its "shown" line, for its exit, and for the fill
// report.
constexpr int ProbeTimeoutMs = 60000;

// The demo's machines, whose texts the profiles are built from.
const QStringList DemoMachines{QStringLiteral("FANUC_0I-TF"), QStringLiteral("FANUC_AUTO"),
                               QStringLiteral("HEIDENHAIN_TNC640"), QStringLiteral("SIEMENS_810D"),
                               QStringLiteral("DMU50_KANAL3")};

// A demo profile grown to ProfileRecords records by a section of notes at
// its end; empty when its text cannot be read.
QByteArray grownProfile(const QString &machine)
{
    QFile text(QStringLiteral(NORVANE_MACHINE_TEXTS "/") + machine + QStringLiteral(".txt"));
    if (!text.open(QIODevice::ReadOnly))
        return {};
    // A text the profile tools reject yields an empty result, which makeSetup reports as a
    // problem.
    const tools::ProfileText profile = tools::profileFromText(text.readAll());
    if (!profile.error.isEmpty())
        return {};
    // Counts only whole records; the loop below counts one record per notes line, the header
    // included. Example: a profile of 20 records gets the header plus 39 notes, 20 + 40 = 60;
    // makeSetup checks that the result is exactly ProfileRecords records.
    const qsizetype records = profile.bytes.size() / config::ProfileReader::RecordSize;
    QStringList notes{QStringLiteral("[NOTIZEN]")};
    for (int i = 1; records + notes.size() < ProfileRecords; ++i)
        notes << QStringLiteral("NOTIZ%1=Wartung im Quartal %2, Schnittstelle geprüft").arg(i).arg(i % 4 + 1);
    return profile.bytes + tools::profileFromLines(notes);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // False when the file cannot be opened or the write is short.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A program directory laid out as the demo's: main.ini with the family's
// folders, norvane.ini with the start machine (none when startMachine is
// empty) and the ports, the registry file. machineFolder holds the profiles.
bool writeProgramDir(const QString &dir, const QString &machineFolder, const QString &startMachine,
                     const Context &context)
{
    const QDir d(dir);
    // mkpath also creates dir itself when it is missing.
    for (const char *sub : {"eingang", "ausgang", "telvar"}) {
        if (!d.mkpath(QLatin1String(sub)))
            return false;
    }
    // base ends in '/', so main.ini's paths read dir/eingang/, dir/ausgang/ and dir/telvar/.
    const QByteArray base = dir.toLocal8Bit() + '/';
    QByteArray norvaneIni = "[main]\nport=0\n";
    if (!startMachine.isEmpty())
        norvaneIni += "maschine=" + startMachine.toLocal8Bit() + '\n';
    // COM1 names context.link, the same device for every program directory.
    norvaneIni += "[ports]\nCOM1=" + context.link.toLocal8Bit() + '\n';
    return writeFile(d.filePath(QStringLiteral("main.ini")),
                     "[path]\nmain=" + base + "\ninbox=" + base + "eingang/\noutbox=" + base
                         + "ausgang/\nmachine=" + machineFolder.toLocal8Bit() + "/\n")
        && writeFile(d.filePath(QStringLiteral("norvane.ini")), norvaneIni)
        && writeFile(d.filePath(QStringLiteral("registry.reg")),
                     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\n"
                     "\"Main\"=\"" + base + "telvar/\"\n");
}

// The profiles and program directories, made once for all rows.
struct Setup
{
    // Empty on success; otherwise the message every row reports instead of a figure.
    QString problem;
    QString profile;    // one profile, its name without ".mfi" as a program names it
    QString startMany;  // starts with ManyProfiles profiles listed
    QString startOne;   // ... with one
    QString fillMany;   // no start machine, ManyProfiles profiles
    QString fillNone;   // no start machine, an empty machine folder
};

QString profileName(int index)
{
    // Cycles through the five demo machines and numbers from 1, padded to four digits: index 6
    // gives "FANUC_AUTO_0007".
    return QStringLiteral("%1_%2").arg(DemoMachines[index % DemoMachines.size()]).arg(index + 1, 4, 10, QLatin1Char('0'));
}

Setup makeSetup(const Context &context)
{
    Setup s;
    QList<QByteArray> profiles;
    for (const QString &machine : DemoMachines) {
        profiles << grownProfile(machine);
        // Any profile of the wrong size stops the setup before a folder is written.
        if (profiles.last().size() != ProfileRecords * config::ProfileReader::RecordSize) {
            s.problem = QStringLiteral("cannot build the profile of ") + machine;
            return s;
        }
    }
    const QDir work(context.workDir);
    // Creates name/maschinen and writes count profiles. File i holds the grown profile of machine
    // i % 5, the same machine its name carries. Returns an empty path on any failure.
    const auto folderWith = [&](const QString &name, int count) -> QString {
        const QString folder = work.filePath(name + QStringLiteral("/maschinen"));
        if (!QDir().mkpath(folder))
            return {};
        for (int i = 0; i < count; ++i) {
            if (!writeFile(folder + QLatin1Char('/') + profileName(i) + QStringLiteral(".mfi"),
                           profiles[i % profiles.size()]))
                return {};
        }
        return folder;
    };
    const QString many = folderWith(QStringLiteral("start-many"), ManyProfiles);
    const QString one = folderWith(QStringLiteral("start-one"), 1);
    // fill-none gets an empty maschinen folder; fill-many gets no folder of its own and points at
    // start-many's, as the calls below show.
    const QString empty = folderWith(QStringLiteral("fill-none"), 0);
    s.startMany = work.filePath(QStringLiteral("start-many"));
    s.startOne = work.filePath(QStringLiteral("start-one"));
    s.fillMany = work.filePath(QStringLiteral("fill-many"));
    s.fillNone = work.filePath(QStringLiteral("fill-none"));
    // The first profile of the large folder is both start-many's start machine and the profile the
    // load row measures.
    s.profile = many + QLatin1Char('/') + profileName(0);
    // The paths above are set even when this fails; the rows check problem first.
    if (many.isEmpty() || one.isEmpty() || empty.isEmpty()
        || !writeProgramDir(s.startMany, many, s.profile, context)
        || !writeProgramDir(s.startOne, one, one + QLatin1Char('/') + profileName(0), context)
        || !writeProgramDir(s.fillMany, many, {}, context) || !writeProgramDir(s.fillNone, empty, {}, context))
        s.problem = QStringLiteral("cannot write the program directories in ") + context.workDir;
    return s;
}

// A view that only records the last EnableTransfers argument, so that loadsPerSecond can tell
// whether each load succeeded.
struct NoView : station::MachineView
{
    void ShowMachineName(const QString &) override {}
    void EnableTransfers(bool enabled) override { loaded = enabled; }
    bool loaded = false;
};

// The program's one reader loading the machine again and again.
Figure loadsPerSecond(const QString &name)
{
    // One reader is reused for every load.
    config::ProfileReader reader;
    station::TransferSettings settings;
    NoView view;
    qint64 loads = 0;
    QElapsedTimer timer;
    timer.start();
    // The message of a thrown exception becomes the figure's note instead of a value.
    try {
        do {
            station::LoadMachine(name, reader, settings, view);
            if (!view.loaded)
                return {std::nullopt, QStringLiteral("the profile did not load")};
            ++loads;
        } while (timer.nsecsElapsed() < MeasureNs);
    } catch (const std::exception &e) {
        return {std::nullopt, QString::fromLocal8Bit(e.what())};
    }
    // Elapsed time is read after the loop, so the last load is counted. Example: 5000 loads in
    // 1.02 s give about 4902 per second.
    return {double(loads) * 1e9 / double(timer.nsecsElapsed()), {}};
}

Figure readsPerSecond(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // A 64 KiB stack buffer; each pass reads the file to its end and discards the bytes.
    char buffer[64 * 1024];
    qint64 reads = 0;
    QElapsedTimer timer;
    timer.start();
    do {
        // The baseline opens, reads and closes the same bytes a load reads, with no parsing.
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {std::nullopt, QStringLiteral("cannot open ") + path};
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
        ++reads;
    } while (timer.nsecsElapsed() < MeasureNs);
    return {double(reads) * 1e9 / double(timer.nsecsElapsed()), {}};
}

// The offscreen platform warns about what it cannot do; only a failure
// needs what the probe said.
QString errorOutput(QProcess &probe)
{
    const QString text = QString::fromLocal8Bit(probe.readAllStandardError()).trimmed();
    // Standard error is appended only to failure messages, after ": ", and only when it is not
    // empty.
    return text.isEmpty() ? QString() : QStringLiteral(": ") + text;
}

QProcessEnvironment probeEnvironment(const Context &context, const QString &programDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NORVANE_DIR"), programDir);
    env.insert(QStringLiteral("NORVANE_REGISTRY"), programDir + QStringLiteral("/registry.reg"));
    // A platform the caller has already set is kept.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A lock of its own: an instance running elsewhere would make the start
    // say so and wait for the operator.
    const QString runtime = QDir(context.workDir).filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The runtime directory is made owner-only before the probe is pointed at it.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

// From starting the process until it says its main window has painted, the
// median of some starts.
Figure startMs(const Context &context, const QString &programDir)
{
    QList<double> times;
    for (int run = 0; run < Starts; ++run) {
        QProcess probe;
        probe.setProcessEnvironment(probeEnvironment(context, programDir));
        probe.setWorkingDirectory(programDir);
        QElapsedTimer timer;
        timer.start();
        // The timer starts before the launch, so each time includes process creation.
        probe.start(QStringLiteral(NORVANE_STARTPROBE), {QStringLiteral("start")});
        double ms = -1;
        // Stops on the "shown" line, after the overall timeout, or when no output comes within the
        // timeout.
        while (ms < 0 && timer.elapsed() < ProbeTimeoutMs && probe.waitForReadyRead(ProbeTimeoutMs)) {
            if (probe.canReadLine() && probe.readLine().trimmed() == "shown")
                ms = double(timer.nsecsElapsed()) / 1e6;
        }
        // The probe must also exit after showing; one that hangs is killed and fails the whole
        // row.
        if (!probe.waitForFinished(ProbeTimeoutMs)) {
            probe.kill();
            probe.waitForFinished();
            return {std::nullopt, QStringLiteral("bench-startprobe did not end") + errorOutput(probe)};
        }
        if (ms < 0)
            return {std::nullopt, QStringLiteral("the main window was not shown") + errorOutput(probe)};
        times << ms;
    }
    // Sorting and taking index size/2 gives the median.
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], {}};
}

Figure failed(const QString &problem)
{
    return {std::nullopt, problem};
}

} // namespace

QList<Row> profileRows(const Context &context)
{
    // The optional sits behind a shared pointer so that the copies of prepared captured by the
    // three rows share one Setup. makeSetup runs only on the first call, whichever row calls it.
    // The returned reference stays valid while any row's lambda lives.
    auto setup = std::make_shared<std::optional<Setup>>();
    const auto prepared = [context, setup]() -> const Setup & {
        if (!*setup)
            *setup = makeSetup(context);
        return **setup;
    };

    Row loads;
    loads.name = QStringLiteral("load a machine profile of %1 records, loads per second; baseline open/read/close of its bytes")
                     .arg(ProfileRecords);
    loads.unit = QStringLiteral("/s");
    loads.measure = [prepared] {
        const Setup &s = prepared();
        if (!s.problem.isEmpty())
            return Measurement{failed(s.problem), {}, std::nullopt};
        // Setup's profile has no extension; the plain read needs the file name with ".mfi".
        return Measurement::ofRates(loadsPerSecond(s.profile), readsPerSecond(s.profile + QStringLiteral(".mfi")));
    };

    Row fill;
    fill.name = QStringLiteral("fill the main window's machine list from %1 profiles; "
                               "baseline QDir::entryList of the folder, unsorted")
                    .arg(ManyProfiles);
    fill.unit = QStringLiteral("ms");
    fill.decimals = 1;
    fill.measure = [context, prepared] {
        const Setup &s = prepared();
        if (!s.problem.isEmpty())
            return Measurement{failed(s.problem), {}, std::nullopt};
        QProcess probe;
        probe.setProcessEnvironment(probeEnvironment(context, s.fillMany));
        // The probe gets both folders and the round count, and prints a JSON report with fill_ms,
        // list_ms, entries and listed on stdout.
        probe.start(QStringLiteral(NORVANE_STARTPROBE),
                    {QStringLiteral("fill"), s.fillMany, s.fillNone, QString::number(FillRounds)});
        if (!probe.waitForFinished(ProbeTimeoutMs)) {
            probe.kill();
            probe.waitForFinished();
            return Measurement{failed(QStringLiteral("bench-startprobe did not end") + errorOutput(probe)), {},
                               std::nullopt};
        }
        const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
        // Output that is not a JSON object parses to an empty object.
        if (report.isEmpty())
            return Measurement{failed(QStringLiteral("no report from bench-startprobe") + errorOutput(probe)), {},
                               std::nullopt};
        const auto count = [&report](const char *key) { return report.value(QLatin1String(key)).toInteger(); };
        Measurement m = Measurement::ofTimes({report.value(QStringLiteral("fill_ms")).toDouble(), {}},
                                             {report.value(QStringLiteral("list_ms")).toDouble(), {}});
        // The times are kept even when a count differs; a note records the mismatch, e.g. "the
        // list shows 1999 machines".
        if (count("entries") != ManyProfiles)
            m.norvane.note = QStringLiteral("the list shows %1 machines").arg(count("entries"));
        if (count("listed") != ManyProfiles)
            m.baseline.note = QStringLiteral("%1 entries listed").arg(count("listed"));
        return m;
    };

    Row start;
    start.name = QStringLiteral("main window shown, from the program's start, %1 profiles; baseline 1 profile")
                     .arg(ManyProfiles);
    start.unit = QStringLiteral("ms");
    start.goal = {Goal::Kind::AtMost, 1000};
    start.measure = [context, prepared] {
        const Setup &s = prepared();
        if (!s.problem.isEmpty())
            return Measurement{failed(s.problem), {}, std::nullopt};
        // The many-profile start is measured first, then the one-profile baseline, with Starts
        // runs each.
        return Measurement::ofTimes(startMs(context, s.startMany), startMs(context, s.startOne));
    };

    return {loads, fill, start};
}

} // namespace norvane::bench
