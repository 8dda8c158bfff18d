#include "floorbench.h"

#include "sendrun.h"
#include "simrun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>

namespace norvane::bench {

namespace {

// Fewer stops would leave the 99th percentile to one or two of them.
constexpr qsizetype LeastStops = 100;
// Seconds the window waits for a start character that does not come.
constexpr int WaitSeconds = 10;

// bench-sendprobe's line of JSON; empty with a problem when it has none.
QJsonObject runProbe(const Context &context, const QStringList &args, int timeoutMs, QString *problem)
{
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(context.sendprobe, args);
    if (!probe.waitForFinished(timeoutMs)) {
        probe.kill();
        probe.waitForFinished();
        *problem = QStringLiteral("bench-sendprobe did not end");
        return {};
    }
    const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    if (report.isEmpty())
        *problem = QStringLiteral("no report from bench-sendprobe");
    else
        *problem = report.value(QStringLiteral("error")).toString();
    return report;
}

// The send window with its lamp panel sends the program, as "Starten" does.
Outcome sendWithWindow(const Context &context, const Setup &setup)
{
    const SendStart send = startSend(context, setup);
    if (!send.problem.isEmpty())
        return {{}, send.problem};
    const QByteArray &program = send.program;
    SimRun &sim = *send.sim;

    QString problem;
    const QJsonObject probe = runProbe(context, {setup.path(context), QString::number(setup.baud), QStringLiteral("--lamps")},
                                       timeoutMs(setup, program.size()) + 20000, &problem);
    // Closing the window closed the port, and that ends the machine.
    if (!sim.waitForEnd(5000))
        return {{}, QStringLiteral("the simulated machine did not end")};
    Outcome outcome{sim.report(), problem};
    // The lead-in line is a lone LF.
    checkArrival(outcome, context, '\n' + program);
    const double seconds = probe.value(QStringLiteral("seconds")).toDouble();
    if (problem.isEmpty() && seconds > 0) {
        outcome.cpuSeconds = probe.value(QStringLiteral("cpu_seconds")).toDouble();
        outcome.cpuShare = *outcome.cpuSeconds / seconds;
    }
    return outcome;
}

// The floor writer sends the bytes that the window puts on the line.
Outcome sendWithFloor(const Context &context, const Setup &setup)
{
    const QByteArray program = programBytes(setup.path(context));
    if (program.isEmpty())
        return {{}, QStringLiteral("cannot read ") + setup.sample};
    const QByteArray expected = '\n' + program;
    const QString streamFile = QDir(context.workDir).filePath(QStringLiteral("floorsend.bin"));
    QFile stream(streamFile);
    if (!stream.open(QIODevice::WriteOnly) || stream.write(expected) != expected.size() || !stream.flush())
        return {{}, QStringLiteral("cannot write ") + streamFile};
    stream.close();
    QFile::remove(recordFile(context));
    SimRun sim(context.simmachine, simArgs(context, setup, expected.size()), reportFile(context));
    if (const QString error = sim.start(); !error.isEmpty())
        return {{}, error};

    QProcess writer;
    writer.start(context.floorwrite, {context.link, streamFile, QString::number(setup.baud)});
    if (!writer.waitForStarted())
        return {{}, QStringLiteral("bench-floorwrite did not start")};
    const bool ended = sim.waitForEnd(timeoutMs(setup, expected.size()) + 5000);
    if (!writer.waitForFinished(5000))
        writer.kill();
    QFile::remove(streamFile);
    if (!ended)
        return {{}, QStringLiteral("the simulated machine did not end")};
    Outcome outcome{sim.report(), {}};
    checkArrival(outcome, context, expected);
    if (writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0) {
        outcome.addProblem(QStringLiteral("bench-floorwrite failed: ")
                           + QString::fromLocal8Bit(writer.readAllStandardError()).trimmed());
        return outcome;
    }
    // Its share of a core, then its processor time in seconds.
    const QList<QByteArray> figures = writer.readAllStandardOutput().simplified().split(' ');
    bool parsed = false;
    const double share = figures.value(0).toDouble(&parsed);
    if (parsed)
        outcome.cpuShare = share;
    const double seconds = figures.value(1).toDouble(&parsed);
    if (parsed)
        outcome.cpuSeconds = seconds;
    return outcome;
}

// The window, and the floor writer, each sending once; the rows that share
// these sends make them for the first of them that runs.
struct Sends
{
    Outcome window;
    Outcome floor;
};

std::function<const Sends &()> sendsFor(const Context &context, const Setup &setup)
{
    auto sends = std::make_shared<std::optional<Sends>>();
    return [context, setup, sends]() -> const Sends & {
        if (!*sends)
            *sends = Sends{sendWithWindow(context, setup), sendWithFloor(context, setup)};
        return **sends;
    };
}

Row sendCpuRow(const Context &context, const Setup &setup, Goal goal)
{
    Row row;
    row.name = QStringLiteral("processor time sending, send window with lamps, %1 baud, handshake XOn-XOff, % of one "
                              "core (%2); baseline: floor writer")
                   .arg(setup.baud)
                   .arg(setup.sample);
    row.unit = QStringLiteral("%");
    row.decimals = 2;
    row.goal = goal;
    const auto sends = sendsFor(context, setup);
    row.measure = [sends] {
        const Sends &s = sends();
        return Measurement::ofTimes(cpuFigure(s.window), cpuFigure(s.floor));
    };
    return row;
}

// The window with its port open for some seconds, waiting for a start
// character that does not come (mode --wait) or idle (--idle): its share of
// a core over that time.
Figure windowSpan(const Context &context, const QString &mode, int seconds)
{
    const Setup setup{9600, QStringLiteral("cone.ngc"), {}};
    SimRun sim(context.simmachine,
               simArgs(context, setup, 0) + QStringList{QStringLiteral("--timeout"), QString::number(seconds * 1000 + 60000)},
               reportFile(context));
    if (const QString error = sim.start(); !error.isEmpty())
        return {std::nullopt, error};
    QString problem;
    const QJsonObject probe
        = runProbe(context,
                   {setup.path(context), QString::number(setup.baud), QStringLiteral("--lamps"), mode,
                    QString::number(seconds)},
                   seconds * 1000 + 30000, &problem);
    sim.waitForEnd(5000);
    const double wall = probe.value(QStringLiteral("seconds")).toDouble();
    if (!problem.isEmpty() || wall <= 0)
        return {std::nullopt, problem.isEmpty() ? QStringLiteral("no time measured") : problem};
    return {probe.value(QStringLiteral("cpu_seconds")).toDouble() / wall * 100, {}};
}

Row waitCpuRow(const Context &context)
{
    Row row;
    row.name = QStringLiteral("processor time waiting %1 s for the start character, send window with lamps, 9600 baud, "
                              "% of one core; baseline: the window idle, port open")
                   .arg(WaitSeconds);
    row.unit = QStringLiteral("%");
    row.decimals = 3;
    row.goal = {Goal::Kind::AtMost, 0.1};
    row.measure = [context] {
        return Measurement{windowSpan(context, QStringLiteral("--wait"), WaitSeconds),
                           windowSpan(context, QStringLiteral("--idle"), WaitSeconds), std::nullopt};
    };
    return row;
}

enum class StopFigure { Mean, P99, Most };

// The characters that reached the machine after each of its XOFFs.
Figure afterXoff(const Outcome &outcome, StopFigure which)
{
    if (outcome.report.isEmpty())
        return {std::nullopt, outcome.problem};
    QList<double> counts;
    for (const QJsonValue &count : outcome.report.value(QStringLiteral("after_xoff")).toArray())
        counts.append(count.toDouble());
    if (counts.isEmpty())
        return {std::nullopt, outcome.problem.isEmpty() ? QStringLiteral("the machine sent no XOFF") : outcome.problem};
    std::sort(counts.begin(), counts.end());
    double value = counts.last();
    if (which == StopFigure::Mean)
        value = std::accumulate(counts.cbegin(), counts.cend(), 0.0) / double(counts.size());
    else if (which == StopFigure::P99)
        value = counts[qsizetype(std::ceil(0.99 * double(counts.size()))) - 1];
    Figure figure{value, outcome.problem, outcome.faulty};
    const auto note = [&figure](const QString &text) {
        figure.note += (figure.note.isEmpty() ? QString() : QStringLiteral("; ")) + text;
    };
    if (counts.size() < LeastStops) {
        note(QStringLiteral("only %1 stops, %2 wanted").arg(counts.size()).arg(LeastStops));
        figure.faulty = true;
    }
    if (!outcome.report.value(QStringLiteral("realtime")).toBool())
        note(QStringLiteral("the machine ran without real-time priority: its late wake-ups count too"));
    return figure;
}

QList<Row> xoffRows(const Context &context, long baud, int holdMs)
{
    // The machine's XOFF after 1 to 400 characters, drawn anew for each stop
    // (the same draws for both writers), each held long enough for all that
    // was ahead of the wire to arrive. At real-time priority the machine's
    // own late wake-ups do not count as the writer's.
    constexpr int AverageGap = 200;
    const Setup setup{baud, QStringLiteral("arcspiral.ngc"),
                      {QStringLiteral("--xoff-after"), QString::number(AverageGap), QStringLiteral("--seed"),
                       QStringLiteral("18"), QStringLiteral("--fixed-hold"), QStringLiteral("--xoff-hold"),
                       QString::number(holdMs), QStringLiteral("--realtime")}};
    const auto sends = sendsFor(context, setup);
    const auto row = [&](const QString &what, StopFigure which, Goal goal) {
        Row r;
        r.name = QStringLiteral("characters after XOFF, %1, %2 baud, XOFF every 1 to %3 characters (%4); "
                                "baseline: floor writer")
                     .arg(what)
                     .arg(baud)
                     .arg(2 * AverageGap)
                     .arg(setup.sample);
        r.decimals = which == StopFigure::Mean ? 1 : 0;
        r.goal = goal;
        r.measure = [sends, which] {
            const Sends &s = sends();
            return Measurement::ofTimes(afterXoff(s.window, which), afterXoff(s.floor, which));
        };
        return r;
    };
    return {row(QStringLiteral("mean per stop"), StopFigure::Mean, {Goal::Kind::AtMostAboveBaseline, 1}),
            row(QStringLiteral("99th percentile per stop"), StopFigure::P99, {Goal::Kind::AtMostTimesBaseline, 1.2}),
            row(QStringLiteral("most in one stop"), StopFigure::Most, {})};
}

} // namespace

QList<Row> floorRows(const Context &context)
{
    // The holds: the lead of 14 characters drains in some 15 ms at 9600
    // baud, in 1.2 ms at 115200.
    return QList<Row>{
               sendCpuRow(context, {115200, QStringLiteral("3D_Chips.ngc"), {}}, {Goal::Kind::AtMostTimesBaseline, 1.25}),
               sendCpuRow(context, {9600, QStringLiteral("arcspiral.ngc"), {}}, {Goal::Kind::AtMost, 1}),
               waitCpuRow(context),
           }
        + xoffRows(context, 9600, 40) + xoffRows(context, 115200, 10);
}

} // namespace norvane::bench
