/*
 * Builds the reception rows. Each one runs bench-receiveprobe on the samples' 3D_Chips.ngc,
 * repeated to a million lines, and reads the one JSON object the probe prints. The throughput and
 * time rows share a single pair of runs, window then raw, made on first use. The paced pause row
 * runs a window probe of its own each time it is measured. The three keystroke rows share one
 * "keys" run. A failed probe leaves an empty report, and figure turns it into a failed figure
 * carrying the probe's problem.
 */
#include "receivebench.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <memory>

namespace norvane::bench {

namespace {

constexpr qint64 MillionLines = 1000000;
// The goal: a hundred times the byte rate of a 115200-baud line.
constexpr double GoalRate = 100 * 115200 / 10.0;

// An empty report marks a failed probe, and problem then says why.
struct Probe
{
    QJsonObject report;
    QString problem;

    double seconds() const { return report.value(QStringLiteral("seconds")).toDouble(); }
    double megabytesPerSecond() const
    {
        // Bytes over seconds, in millions. runProbe rejects window and raw reports whose seconds
        // are not positive.
        return report.value(QStringLiteral("bytes")).toDouble() / seconds() / 1e6;
    }
};

Probe runProbe(const Context &context, const QString &mode, double rate = 0)
{
    QProcess probe;
    // The probe's stderr goes straight to this process's stderr; only stdout is parsed.
    probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{mode, context.samples + QStringLiteral("/3D_Chips.ngc"), QString::number(MillionLines)};
    if (rate > 0)
        args << QString::number(rate, 'f', 0);
    probe.start(QStringLiteral(NORVANE_RECEIVEPROBE), args);
    // Fifteen minutes for a million lines.
    if (!probe.waitForFinished(900000))
        return {{}, QStringLiteral("bench-receiveprobe did not end")};
    const QJsonObject report = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    if (report.isEmpty())
        return {{}, QStringLiteral("no report from bench-receiveprobe")};
    const QString error = report.value(QStringLiteral("error")).toString();
    // The keys report carries no time, so only window and raw runs must report positive seconds.
    const bool timed = mode != QStringLiteral("keys");
    if (!error.isEmpty() || (timed && report.value(QStringLiteral("seconds")).toDouble() <= 0))
        return {{}, error.isEmpty() ? QStringLiteral("no time measured") : error};
    return {report, {}};
}

Figure figure(const Probe &probe, double value)
{
    if (probe.report.isEmpty())
        return {std::nullopt, probe.problem};
    return {value, {}};
}

} // namespace

QList<Row> receiveRows(const Context &context)
{
    // The window and the baseline, measured once for the first two rows.
    struct Runs
    {
        Probe window;
        Probe raw;
    };
    auto runs = std::make_shared<std::optional<Runs>>();
    const auto measured = [context, runs]() -> const Runs & {
        if (!*runs)
            *runs = Runs{runProbe(context, QStringLiteral("window")), runProbe(context, QStringLiteral("raw"))};
        return **runs;
    };

    Row throughput;
    throughput.name =
        QStringLiteral("receive 1000000 lines: port, reception and editor; baseline read() on the pty (3D_Chips.ngc)");
    throughput.unit = QStringLiteral("MB/s");
    throughput.decimals = 2;
    // 100 × 115200 / 10 is 1,152,000 bytes per second, shown as 1.152 MB/s; the pause row's name
    // rounds it to 1.15.
    throughput.goal = {Goal::Kind::AtLeast, GoalRate / 1e6};
    throughput.measure = [measured] {
        const Runs &r = measured();
        return Measurement::ofRates(figure(r.window, r.window.megabytesPerSecond()),
                                    figure(r.raw, r.raw.megabytesPerSecond()));
    };

    Row time;
    time.name = QStringLiteral("time to take in a program of 1000000 lines (DC2 to DC4)");
    time.unit = QStringLiteral("s");
    time.decimals = 2;
    time.measure = [measured] {
        const Runs &r = measured();
        return Measurement::ofTimes(figure(r.window, r.window.seconds()), figure(r.raw, r.raw.seconds()));
    };

    // At the goal's rate the window must keep answering up to the last line.
    Row pause;
    pause.name = QStringLiteral("longest window pause, 1000000 lines arriving at 1.15 MB/s");
    pause.unit = QStringLiteral("ms");
    pause.decimals = 1;
    pause.goal = {Goal::Kind::AtMost, 50};
    pause.measure = [context] {
        // Not shared: every measurement starts a new paced window run.
        const Probe paced = runProbe(context, QStringLiteral("window"), GoalRate);
        // This row has no baseline, so the second figure is empty.
        return Measurement{figure(paced, paced.report.value(QStringLiteral("longest_pause_ms")).toDouble()),
                           {std::nullopt, {}}, std::nullopt};
    };

    // The operator types into the received program: each keystroke shown
    // within a frame wherever the caret stands, as in an empty editor.
    auto keys = std::make_shared<std::optional<Probe>>();
    const auto keystrokes = [context, keys]() -> const Probe & {
        if (!*keys)
            *keys = runProbe(context, QStringLiteral("keys"));
        return **keys;
    };
    QList<Row> keyRows;
    for (const QString &place : {QStringLiteral("start"), QStringLiteral("middle"), QStringLiteral("end")}) {
        Row key;
        key.name = QStringLiteral("keystroke shown, slowest of 21, at the %1 of a received program of 1000000 lines; "
                                  "baseline the empty editor")
                       .arg(place);
        key.unit = QStringLiteral("ms");
        key.decimals = 2;
        key.goal = {Goal::Kind::AtMost, 16};
        // Each row reads its own report key, e.g. "middle_slowest_ms", and all three compare
        // against the same empty-editor slowest time.
        key.measure = [keystrokes, field = place + QStringLiteral("_slowest_ms")] {
            const Probe &p = keystrokes();
            return Measurement::ofTimes(figure(p, p.report.value(field).toDouble()),
                                        figure(p, p.report.value(QStringLiteral("empty_slowest_ms")).toDouble()));
        };
        keyRows.append(key);
    }

    // The rows come in this order: throughput, time, pause, then keystrokes at the start, middle
    // and end.
    return QList<Row>{throughput, time, pause} + keyRows;
}

} // namespace norvane::bench
