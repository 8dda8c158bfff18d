#include "sendbench.h"

#include "programlines.h"
#include "simrun.h"

#include "platform/qtserialport.h"
#include "station/sendloop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

#include <sys/resource.h>

namespace norvane::bench {

namespace {

using platform::TSerialPortNG;

// 8N1 throughout: ten bits a character.
constexpr double FrameBits = 10;

// The bytes of a program as the benchmarks send it, line by line.
QByteArray programBytes(const QString &path)
{
    QByteArray bytes;
    for (const QByteArray &line : programLines(path))
        bytes += line;
    return bytes;
}

// A machine set up for one run, with what it must take.
struct Setup
{
    long baud = 9600;
    QString sample;
    QStringList flowArgs;
};

struct Outcome
{
    QJsonObject report;
    QString problem;
    // The machine did not receive exactly the bytes sent.
    bool faulty = false;
    // Processor time over wall time while sending.
    std::optional<double> cpuShare = std::nullopt;
    // Processor time of the sending process, in seconds.
    std::optional<double> cpuSeconds = std::nullopt;

    void addProblem(const QString &text)
    {
        problem += (problem.isEmpty() ? QString() : QStringLiteral("; ")) + text;
    }
};

int timeoutMs(const Setup &setup, qsizetype chars)
{
    return int(3000.0 * double(chars) * FrameBits / double(setup.baud)) + 15000;
}

QString recordFile(const Context &context)
{
    return context.workDir + QStringLiteral("/received.nc");
}

// The machine ends once the station closes the port, or when the line has
// been idle long enough that nothing more is coming. It keeps what it
// receives in recordFile.
QStringList simArgs(const Context &context, const Setup &setup, qsizetype chars)
{
    return QStringList{QStringLiteral("--baud"), QString::number(setup.baud), QStringLiteral("--link"), context.link,
                       QStringLiteral("--exit-on-close"), QStringLiteral("--exit-idle"), QStringLiteral("2000"),
                       QStringLiteral("--timeout"), QString::number(timeoutMs(setup, chars)),
                       QStringLiteral("--record"), recordFile(context)}
        + setup.flowArgs;
}

// A send is judged by what the machine received: the figures of a send that
// lost, added or changed a byte count for nothing.
void checkArrival(Outcome &outcome, const Context &context, const QByteArray &expected)
{
    if (outcome.report.isEmpty()) {
        outcome.addProblem(QStringLiteral("no report from the simulated machine"));
        return;
    }
    QFile file(recordFile(context));
    const QByteArray received = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (received == expected)
        return;
    const auto firstDifference = std::mismatch(received.cbegin(), received.cend(), expected.cbegin(), expected.cend());
    outcome.addProblem(QStringLiteral("the machine received %1 characters, %2 expected; they differ from character %3 on")
                           .arg(received.size())
                           .arg(expected.size())
                           .arg(firstDifference.first - received.cbegin() + 1));
    outcome.faulty = true;
}

// Processor time of this process so far, all threads, in seconds.
double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct NullView : station::SendView
{
    void ShowSending(bool) override {}
    void ShowStatus(const QString &) override {}
};

// The send window's loop on the real port, as the operator starts it.
Outcome sendThroughPort(const Context &context, const Setup &setup)
{
    const QString path = QDir(context.samples).filePath(setup.sample);
    const QByteArray program = programBytes(path);
    if (program.isEmpty())
        return {{}, QStringLiteral("cannot read ") + setup.sample};
    QFile::remove(recordFile(context));
    SimRun sim(context.simmachine, simArgs(context, setup, program.size()),
               context.workDir + QStringLiteral("/report.json"));
    if (const QString error = sim.start(); !error.isEmpty())
        return {{}, error};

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
    loop.StartenClick(path);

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

// The same lines with write() from a plain program (bench-plainwrite); with
// ixon the kernel honours XON/XOFF for it.
Outcome sendWithWrite(const Context &context, const Setup &setup, bool ixon)
{
    const QString path = QDir(context.samples).filePath(setup.sample);
    const QByteArray program = programBytes(path);
    if (program.isEmpty())
        return {{}, QStringLiteral("cannot read ") + setup.sample};
    QFile::remove(recordFile(context));
    SimRun sim(context.simmachine, simArgs(context, setup, program.size()),
               context.workDir + QStringLiteral("/report.json"));
    if (const QString error = sim.start(); !error.isEmpty())
        return {{}, error};

    QProcess writer;
    QStringList args{context.link, path};
    if (ixon)
        args << QStringLiteral("--ixon");
    writer.start(context.plainwrite, args);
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

Figure figure(const Outcome &outcome, const char *key, double scale = 1)
{
    if (outcome.report.isEmpty())
        return {std::nullopt, outcome.problem};
    return {outcome.report.value(QLatin1String(key)).toDouble() * scale, outcome.problem, outcome.faulty};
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
        const Outcome plain = sendWithWrite(context, setup, false);
        Measurement m{figure(port, "line_share", 100), figure(plain, "line_share", 100), std::nullopt};
        const double ours = port.report.value(QStringLiteral("received_chars_per_s")).toDouble();
        const double theirs = plain.report.value(QStringLiteral("received_chars_per_s")).toDouble();
        if (ours > 0 && theirs > 0)
            m.ratio = ours / theirs;
        return m;
    };
    return row;
}

Row xoffRow(const Context &context, const Setup &setup)
{
    Row row;
    row.name = QStringLiteral("characters after XOFF, most in one stop, %1 baud (%2)").arg(setup.baud).arg(setup.sample);
    row.goal = {Goal::Kind::AtMost, 16};
    row.measure = [context, setup] {
        const Outcome port = sendThroughPort(context, setup);
        const Outcome plain = sendWithWrite(context, setup, true);
        return Measurement{figure(port, "after_xoff_max"), figure(plain, "after_xoff_max"), std::nullopt};
    };
    return row;
}

Figure cpuFigure(const Outcome &outcome)
{
    if (!outcome.cpuShare)
        return {std::nullopt, outcome.problem.isEmpty() ? QStringLiteral("no processor time") : outcome.problem};
    return {*outcome.cpuShare * 100, outcome.problem, outcome.faulty};
}

Row sendCpuRow(const Context &context, const Setup &setup)
{
    Row row;
    row.name = QStringLiteral("processor time sending, %1 baud, % of one core (%2)").arg(setup.baud).arg(setup.sample);
    row.unit = QStringLiteral("%");
    row.decimals = 2;
    row.goal = {Goal::Kind::AtMost, 2};
    row.measure = [context, setup] {
        return Measurement{cpuFigure(sendThroughPort(context, setup)), cpuFigure(sendWithWrite(context, setup, false)),
                           std::nullopt};
    };
    return row;
}

// The send window waiting for a start character that does not come; the
// baseline is the same port open with nothing waiting on it.
std::optional<double> idleShare(const Context &context, bool waitForStart, int seconds, QString *problem)
{
    const Setup setup{115200, QString(), {}};
    SimRun sim(context.simmachine, simArgs(context, setup, 0) + QStringList{QStringLiteral("--exit-idle"),
                                                                           QString::number(seconds * 1000 + 60000)},
               context.workDir + QStringLiteral("/report.json"));
    if (const QString error = sim.start(); !error.isEmpty()) {
        *problem = error;
        return std::nullopt;
    }
    platform::QtSerialPortNG port;
    port.SetCommPort(QStringLiteral("COM1"));
    port.SetBaudRate(quint32(setup.baud));
    port.SetFlowControl(TSerialPortNG::Handshake::XonXoff);
    port.SetActive(true);
    if (!port.Active()) {
        *problem = QStringLiteral("the port did not open");
        return std::nullopt;
    }
    station::TransferSettings settings;
    settings.TxENDE = '\n';
    settings.TxZSTART = 18;
    NullView view;
    station::SendLoop loop(port, settings, view);
    if (waitForStart)
        loop.StartenClick(context.samples + QStringLiteral("/cone.ngc"));

    QEventLoop events;
    QTimer::singleShot(seconds * 1000, &events, &QEventLoop::quit);
    const double cpuAtStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    events.exec();
    const double share = (processSeconds() - cpuAtStart) / (double(wall.nsecsElapsed()) / 1e9);
    if (waitForStart && !loop.Running())
        *problem = QStringLiteral("the send did not wait");
    loop.StoppenClick();
    port.SetActive(false);
    sim.waitForEnd(5000);
    return share;
}

Row waitCpuRow(const Context &context, int seconds)
{
    Row row;
    row.name = QStringLiteral("processor time waiting %1 s for the start character, % of one core").arg(seconds);
    row.unit = QStringLiteral("%");
    row.decimals = 2;
    row.goal = {Goal::Kind::AtMost, 1};
    row.measure = [context, seconds] {
        QString problem;
        const std::optional<double> waiting = idleShare(context, true, seconds, &problem);
        Figure ours{waiting ? std::optional<double>(*waiting * 100) : std::nullopt, problem};
        problem.clear();
        const std::optional<double> idle = idleShare(context, false, seconds, &problem);
        Figure baseline{idle ? std::optional<double>(*idle * 100) : std::nullopt, problem};
        return Measurement{ours, baseline, std::nullopt};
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
            *sends = FastSends{sendThroughPort(context, setup), sendWithWrite(context, setup, false), bytes};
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
    const QStringList xoffEvery{QStringLiteral("--xoff-after"), QStringLiteral("250"), QStringLiteral("--xoff-hold"),
                                QStringLiteral("100")};
    return QList<Row>{
        lineShareRow(context, {9600, QStringLiteral("daisy.ngc"), {}}),
        lineShareRow(context, {115200, QStringLiteral("arcspiral.ngc"), {}}),
        xoffRow(context, {9600, QStringLiteral("g76.ngc"), xoffEvery}),
        xoffRow(context, {115200, QStringLiteral("daisy.ngc"), xoffEvery}),
        waitCpuRow(context, 10),
        sendCpuRow(context, {115200, QStringLiteral("3D_Chips.ngc"), {}}),
    } + fastSendRows(context);
}

} // namespace norvane::bench
