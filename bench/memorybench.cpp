/*
 * Measures the send window's resident memory while it sends a large program at the simulated
 * machine's fastest line. runProbe writes a program of the requested size and starts the simulated
 * machine, then runs bench-sendprobe on that program. It removes the file and checks that every
 * character arrived. memoryRows makes two rows that share one cached probe, so a single send gives
 * both figures.
 */
#include "memorybench.h"

#include "programlines.h"
#include "simrun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <limits>
#include <memory>

namespace norvane::bench {

namespace {

// The simulated machine's fastest line; it has no mode without line time.
constexpr long Baud = 4000000;
// /proc counts in units of 1024 bytes.
constexpr double KilobytesPerMegabyte = 1e6 / 1024;

// The sendprobe's JSON report, and a problem that may come with a usable report.
struct Probe
{
    QJsonObject report;
    QString problem;

    // /proc kilobytes to decimal megabytes: 20480 kB gives 20480 × 1024 / 1e6 ≈ 20.97 MB.
    double megabytes(const char *key) const { return report.value(QLatin1String(key)).toDouble() / KilobytesPerMegabyte; }
};

Probe runProbe(const Context &context, int megabytes)
{
    const QString path = QDir(context.workDir).filePath(QStringLiteral("longsend.ngc"));
    // The requested size is in decimal megabytes. A negative result means the file could not be
    // written.
    const qint64 bytes = writeRepeatedProgram(context.samples, path, qint64(megabytes) * 1000000);
    if (bytes < 0)
        return {{}, QStringLiteral("cannot write ") + path};
    // Three times the line time, for a machine busy with other things too.
    const qint64 timeoutMs = bytes * 10 / Baud * 3000 + 60000;
    SimRun sim(context.simmachine,
               {QStringLiteral("--baud"), QString::number(Baud), QStringLiteral("--link"), context.link,
                QStringLiteral("--exit-on-close"), QStringLiteral("--timeout"), QString::number(timeoutMs)},
               context.workDir + QStringLiteral("/report.json"));
    Probe result;
    // The large program is not left behind when the machine fails to start.
    if (const QString error = sim.start(); !error.isEmpty()) {
        QFile::remove(path);
        return {{}, error};
    }
    QProcess probe;
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe.start(QStringLiteral(NORVANE_SENDPROBE), {path, QString::number(Baud)});
    // waitForFinished takes an int, so a long timeout is clamped.
    if (!probe.waitForFinished(int(std::min<qint64>(timeoutMs, std::numeric_limits<int>::max())))) {
        probe.kill();
        probe.waitForFinished();
        result.problem = QStringLiteral("bench-sendprobe did not end");
    }
    sim.waitForEnd(5000);
    // The file is removed on every path once the machine has started.
    QFile::remove(path);
    if (!result.problem.isEmpty())
        return result;
    result.report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    if (result.report.isEmpty())
        return {{}, QStringLiteral("no report from bench-sendprobe")};
    result.problem = result.report.value(QStringLiteral("error")).toString();
    // The lead-in line is a lone LF.
    const qint64 received = sim.report().value(QStringLiteral("received")).toInteger();
    // Arrival is checked only when the probe reported no error. A shortfall keeps the report and
    // the figures, with the count as a note.
    if (result.problem.isEmpty() && received != bytes + 1)
        result.problem = QStringLiteral("%1 of %2 characters arrived").arg(received).arg(bytes + 1);
    return result;
}

// An error reported by the probe withholds the value. A problem found here only annotates it.
Figure figure(const Probe &probe, double value)
{
    if (probe.report.isEmpty() || !probe.report.value(QStringLiteral("error")).toString().isEmpty())
        return {std::nullopt, probe.problem};
    return {value, probe.problem};
}

} // namespace

QList<Row> memoryRows(const Context &context, int megabytes)
{
    // Both rows' lambdas copy this pointer and share one run, made by whichever row is measured
    // first.
    auto probe = std::make_shared<std::optional<Probe>>();
    const auto measured = [context, megabytes, probe]() -> const Probe & {
        if (!*probe)
            *probe = runProbe(context, megabytes);
        return **probe;
    };
    const QString what = QStringLiteral("sending %1 MB of the NC samples line by line, %2 baud").arg(megabytes).arg(Baud);

    Row peak;
    peak.name = QStringLiteral("peak resident memory ") + what + QStringLiteral("; baseline idle, port open");
    peak.unit = QStringLiteral("MB");
    peak.decimals = 1;
    peak.measure = [measured] {
        const Probe &p = measured();
        // The baseline is the memory of the same window idle with its port open. Megabytes give no
        // ratio.
        return Measurement{figure(p, p.megabytes("peak_kb")), figure(p, p.megabytes("idle_kb")), std::nullopt};
    };

    Row growth;
    growth.name = QStringLiteral("resident memory above idle ") + what;
    growth.unit = QStringLiteral("MB");
    growth.decimals = 1;
    // Growth in absolute megabytes, with no baseline to compare.
    growth.goal = {Goal::Kind::AtMost, 20};
    growth.measure = [measured] {
        const Probe &p = measured();
        return Measurement{figure(p, p.megabytes("peak_kb") - p.megabytes("idle_kb")), {std::nullopt, {}}, std::nullopt};
    };
    return {peak, growth};
}

} // namespace norvane::bench
