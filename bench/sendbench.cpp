#include "sendbench.h"

#include "simrun.h"

#include "platform/qtserialport.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <cmath>

namespace norvane::bench {

namespace {

using platform::TSerialPortNG;

// 8N1 throughout: ten bits a character.
constexpr double FrameBits = 10;

// The program's lines, each ending in "\n" whatever the file used: what
// both the port and the baseline write.
QList<QByteArray> programLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        line += '\n';
    }
    return lines;
}

qsizetype totalSize(const QList<QByteArray> &lines)
{
    qsizetype size = 0;
    for (const QByteArray &line : lines)
        size += line.size();
    return size;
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
};

int timeoutMs(const Setup &setup, qsizetype chars)
{
    return int(3000.0 * double(chars) * FrameBits / double(setup.baud)) + 15000;
}

// The machine ends once the station closes the port, or when the line has
// been idle long enough that nothing more is coming.
QStringList simArgs(const Context &context, const Setup &setup, qsizetype chars)
{
    return QStringList{QStringLiteral("--baud"), QString::number(setup.baud), QStringLiteral("--link"), context.link,
                       QStringLiteral("--exit-on-close"), QStringLiteral("--exit-idle"), QStringLiteral("2000"),
                       QStringLiteral("--timeout"), QString::number(timeoutMs(setup, chars))}
        + setup.flowArgs;
}

QString checkArrival(const QJsonObject &report, qsizetype expected)
{
    if (report.isEmpty())
        return QStringLiteral("no report from the simulated machine");
    const qint64 received = report.value(QStringLiteral("received")).toInteger();
    if (received != expected)
        return QStringLiteral("%1 of %2 characters arrived").arg(received).arg(expected);
    return {};
}

// The port as the send window will drive it: the next line once
// SendFinished says the last one is taken.
Outcome sendThroughPort(const Context &context, const Setup &setup)
{
    const QList<QByteArray> lines = programLines(context.samples + QLatin1Char('/') + setup.sample);
    if (lines.isEmpty())
        return {{}, QStringLiteral("cannot read ") + setup.sample};
    const qsizetype chars = totalSize(lines);
    SimRun sim(context.simmachine, simArgs(context, setup, chars), context.workDir + QStringLiteral("/report.json"));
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

    qsizetype next = 0;
    bool sending = false;
    std::function<void()> sendNext = [&] {
        if (next >= lines.size() || port.SendInProgress())
            return;
        // A port that reports SendFinished from within SendString must not
        // make this recurse once per line.
        if (sending) {
            QTimer::singleShot(0, &port, sendNext);
            return;
        }
        sending = true;
        port.SendString(lines[next++]);
        sending = false;
    };
    // Once the port has taken the last line, a few characters may still be
    // on their way, held by an XOFF at worst; then closing ends the machine.
    QTimer closer;
    closer.setSingleShot(true);
    closer.setInterval(500);
    QObject::connect(&closer, &QTimer::timeout, &port, [&port] { port.SetActive(false); });
    QObject::connect(&port, &TSerialPortNG::SendFinished, &port, [&] {
        if (next < lines.size())
            sendNext();
        else
            closer.start();
    });
    sendNext();

    const bool ended = sim.waitForEnd(timeoutMs(setup, chars) + 5000);
    port.SetActive(false);
    if (!ended)
        return {{}, QStringLiteral("the simulated machine did not end")};
    Outcome outcome{sim.report(), checkArrival(sim.report(), chars)};
    if (next < lines.size())
        outcome.problem = QStringLiteral("stuck after %1 of %2 lines").arg(next).arg(lines.size());
    if (!errors.isEmpty())
        outcome.problem += (outcome.problem.isEmpty() ? QString() : QStringLiteral("; ")) + errors.join(QStringLiteral("; "));
    return outcome;
}

// The same lines with write() from a plain program (bench-plainwrite); with
// ixon the kernel honours XON/XOFF for it.
Outcome sendWithWrite(const Context &context, const Setup &setup, bool ixon)
{
    const QString path = context.samples + QLatin1Char('/') + setup.sample;
    const qsizetype chars = totalSize(programLines(path));
    if (chars == 0)
        return {{}, QStringLiteral("cannot read ") + setup.sample};
    SimRun sim(context.simmachine, simArgs(context, setup, chars), context.workDir + QStringLiteral("/report.json"));
    if (const QString error = sim.start(); !error.isEmpty())
        return {{}, error};

    QProcess writer;
    QStringList args{context.link, path};
    if (ixon)
        args << QStringLiteral("--ixon");
    writer.start(context.plainwrite, args);
    if (!writer.waitForStarted())
        return {{}, QStringLiteral("bench-plainwrite did not start")};
    const bool ended = sim.waitForEnd(timeoutMs(setup, chars) + 5000);
    if (!writer.waitForFinished(1000))
        writer.kill();
    if (!ended)
        return {{}, QStringLiteral("the simulated machine did not end")};
    return {sim.report(), checkArrival(sim.report(), chars)};
}

Figure figure(const Outcome &outcome, const char *key, double scale = 1)
{
    if (outcome.report.isEmpty())
        return {std::nullopt, outcome.problem};
    return {outcome.report.value(QLatin1String(key)).toDouble() * scale, outcome.problem};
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

} // namespace

QList<Row> sendRows(const Context &context)
{
    // Samples long enough for a few seconds of line time.
    const QStringList xoffEvery{QStringLiteral("--xoff-after"), QStringLiteral("250"), QStringLiteral("--xoff-hold"),
                                QStringLiteral("100")};
    return {
        lineShareRow(context, {9600, QStringLiteral("daisy.ngc"), {}}),
        lineShareRow(context, {115200, QStringLiteral("arcspiral.ngc"), {}}),
        xoffRow(context, {9600, QStringLiteral("g76.ngc"), xoffEvery}),
        xoffRow(context, {115200, QStringLiteral("daisy.ngc"), xoffEvery}),
    };
}

} // namespace norvane::bench
