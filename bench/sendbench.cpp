#include "sendbench.h"

#include "programlines.h"
#include "sendrun.h"
#include "simrun.h"

#include "platform/qtserialport.h"
#include "station/sendloop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace norvane::bench {

namespace {

using platform::TSerialPortNG;

struct NullView : station::SendView
{
    void ShowSending(bool) override {}
    void ShowStatus(const QString &) override {}
};

// The send window's loop on the real port, as the operator starts it.
Outcome sendThroughPort(const Context &context, const Setup &setup)
{
    const SendStart send = startSend(context, setup);
    if (!send.problem.isEmpty())
        return {{}, send.problem};
    const QByteArray &program = send.program;
    SimRun &sim = *send.sim;

    platform::QtSerialPortNG port;
    QStringList errors;
    QObject::connect(&port, &TSerialPortNG::ProcessError, &port,
                     [&errors](quint32, quint32, const QString &message) { errors << message; });
    port.SetCommPort(QStringLiteral("COM1"));
    port.SetBaudRate(quint32(setup.baud));
    port.SetDataBits(8);
    port.SetParityType(0);
    port.SetStopBits(0);
    port.SetFlowControl(TSerialPortNG::Handshake::XonXoff);
    port.SetActive(true);
    if (!port.Active())
        return {{}, QStringLiteral("the port did not open: ") + errors.join(QStringLiteral("; "))};

    // Each line ends in LF and nothing frames the program: the machine must
    // see exactly the baseline's bytes.
    station::TransferSettings settings;
    settings.TxENDE = '\n';
    NullView view;
    station::SendLoop loop(port, settings, view);
    // The lead-in line is a lone LF.
    const QByteArray expected = '\n' + program;

    // Once the loop has handed over the last line, a few characters may
    // still be on their way, held by an XOFF at worst; then closing ends
    // the machine.
    QTimer closer;
    closer.setSingleShot(true);
    closer.setInterval(500);
    QObject::connect(&closer, &QTimer::timeout, &port, [&port] { port.SetActive(false); });
    QElapsedTimer wall;
    double cpuAtEnd = 0;
    double wallAtEnd = 0;
    QObject::connect(&loop, &station::SendLoop::SendEnded, &port, [&] {
        cpuAtEnd = processSeconds();
        wallAtEnd = double(wall.nsecsElapsed()) / 1e9;
        closer.start();
    });
    const double cpuAtStart = processSeconds();
    wall.start();
    loop.StartenClick(setup.path(context));

    const bool ended = sim.waitForEnd(timeoutMs(setup, expected.size()) + 5000);
    port.SetActive(false);
    if (!ended)
        return {{}, QStringLiteral("the simulated machine did not end")};
    Outcome outcome{sim.report(), {}};
    checkArrival(outcome, context, expected);
    if (wallAtEnd > 0) {
        outcome.cpuShare = (cpuAtEnd - cpuAtStart) / wallAtEnd;
        outcome.cpuSeconds = cpuAtEnd - cpuAtStart;
    } else {
        outcome.addProblem(QStringLiteral("the send did not end"));
    }
    if (!errors.isEmpty())
        outcome.addProblem(errors.join(QStringLiteral("; ")));
    return outcome;
}

// The same lines with write() from a plain program (bench-plainwrite).
Outcome sendWithWrite(const Context &context, const Setup &setup)
{
    const SendStart send = startSend(context, setup);
    if (!send.problem.isEmpty())
        return {{}, send.problem};
    const QByteArray &program = send.program;
    SimRun &sim = *send.sim;

    QProcess writer;
    writer.start(context.plainwrite, {context.link, setup.path(context)});
    if (!writer.waitForStarted())
        return {{}, QStringLiteral("bench-plainwrite did not start")};
    const bool ended = sim.waitForEnd(timeoutMs(setup, program.size()) + 5000);
    if (!writer.waitForFinished(1000))
        writer.kill();
    if (!ended)
        return {{}, QStringLiteral("the simulated machine did not end")};
    Outcome outcome{sim.report(), {}};
    checkArrival(outcome, context, program);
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

Row lineShareRow(const Context &context, const Setup &setup)
{
    Row row;
    row.name = QStringLiteral("send line by line, line time used, %1 baud 8N1 (%2)").arg(setup.baud).arg(setup.sample);
    row.unit = QStringLiteral("%");
    row.decimals = 1;
    row.goal = {Goal::Kind::AtLeast, 98};
    row.measure = [context, setup] {
        const Outcome port = sendThroughPort(context, setup);
        const Outcome plain = sendWithWrite(context, setup);
        Measurement m{figure(port, "line_share", 100), figure(plain, "line_share", 100), std::nullopt};
        const double ours = port.report.value(QStringLiteral("received_chars_per_s")).toDouble();
        const double theirs = plain.report.value(QStringLiteral("received_chars_per_s")).toDouble();
        if (ours > 0 && theirs > 0)
            m.ratio = ours / theirs;
        return m;
    };
    return row;
}

// The simulated machine times its line at any rate; it has no mode without
// line time, so its fastest line is as fast as a send to it can go.
constexpr long FastestBaud = 4000000;
// About five seconds at that rate.
constexpr qint64 FastProgramSize = 2 << 20;

struct FastSends
{
    Outcome port;
    Outcome plain;
    qint64 bytes = 0;
};

// Both rows come from the same two sends, made for the first of them.
std::function<const FastSends &()> fastSends(const Context &context)
{
    auto sends = std::make_shared<std::optional<FastSends>>();
    return [context, sends]() -> const FastSends & {
        if (*sends)
            return **sends;
        const QString path = QDir(context.workDir).filePath(QStringLiteral("fastsend.ngc"));
        const qint64 bytes = writeRepeatedProgram(context.samples, path, FastProgramSize);
        if (bytes < 0) {
            const Outcome failed{{}, QStringLiteral("cannot write ") + path};
            *sends = FastSends{failed, failed, 0};
        } else {
            const Setup setup{FastestBaud, path, {}};
            *sends = FastSends{sendThroughPort(context, setup), sendWithWrite(context, setup), bytes};
        }
        QFile::remove(path);
        return **sends;
    };
}

Figure cpuPerMegabyte(const Outcome &outcome, qint64 bytes)
{
    if (!outcome.cpuSeconds || bytes <= 0)
        return {std::nullopt, outcome.problem.isEmpty() ? QStringLiteral("no processor time") : outcome.problem};
    return {*outcome.cpuSeconds * 1000 / (double(bytes) / 1e6), outcome.problem, outcome.faulty};
}

QList<Row> fastSendRows(const Context &context)
{
    const auto sends = fastSends(context);
    const QString what = QStringLiteral("%1 baud 8N1, the simulated machine's fastest line (%2 MB of the NC samples)")
                             .arg(FastestBaud)
                             .arg(double(FastProgramSize) / 1e6, 0, 'f', 1);

    Row throughput;
    throughput.name = QStringLiteral("send throughput, line by line, ") + what;
    throughput.unit = QStringLiteral("kB/s");
    throughput.decimals = 1;
    throughput.measure = [sends] {
        const FastSends &s = sends();
        return Measurement::ofRates(figure(s.port, "received_chars_per_s", 1e-3),
                                    figure(s.plain, "received_chars_per_s", 1e-3));
    };

    Row cpu;
    cpu.name = QStringLiteral("processor time per MB sent, ") + what;
    cpu.unit = QStringLiteral("ms/MB");
    cpu.decimals = 1;
    cpu.measure = [sends] {
        const FastSends &s = sends();
        return Measurement{cpuPerMegabyte(s.port, s.bytes), cpuPerMegabyte(s.plain, s.bytes), std::nullopt};
    };
    return {throughput, cpu};
}

} // namespace

QList<Row> sendRows(const Context &context)
{
    // Samples long enough for a few seconds of line time.
    return QList<Row>{
        lineShareRow(context, {9600, QStringLiteral("daisy.ngc"), {}}),
        lineShareRow(context, {115200, QStringLiteral("arcspiral.ngc"), {}}),
    } + fastSendRows(context);
}

} // namespace norvane::bench
