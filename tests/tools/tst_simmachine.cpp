// The simulated machine's logic from tables, and the program itself on a
// pty against a plain station written with POSIX calls: the benchmarks and
// the end-to-end tests trust its figures, so these check that it keeps to
// the line rate and counts what it says.

#include "simmachine_control.h"
#include "simmachine_options.h"
#include "simmachine_program.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <numeric>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

using namespace norvane::tools::sim;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(ControlInput::Settings)

namespace {

QByteArray sample(const char *name)
{
    QFile file(QStringLiteral(NORVANE_NC_SAMPLES "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray toQ(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

Bytes toBytes(const QByteArray &bytes)
{
    return Bytes(bytes.begin(), bytes.end());
}

// The machine as a process: its device, then its report once it has ended.
class SimProcess
{
public:
    explicit SimProcess(const QStringList &args)
    {
        m_process.start(QStringLiteral(NORVANE_SIMMACHINE),
                        args + QStringList{QStringLiteral("--report"), m_dir.filePath(QStringLiteral("report.json"))});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(5000))
            m_device = QString::fromLocal8Bit(m_process.readLine().trimmed());
    }
    ~SimProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished();
        }
    }
    QString device() const { return m_device; }
    qint64 pid() const { return m_process.processId(); }
    QByteArray errors() { return m_process.readAllStandardError(); }

    QJsonObject report(int timeoutMs = 10000)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return {};
        QFile file(m_dir.filePath(QStringLiteral("report.json")));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_device;
};

// The station's end, as plain as it gets: the slave in raw mode.
class Station
{
public:
    explicit Station(const QString &device)
        : m_fd(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
        termios t{};
        if (m_fd >= 0 && tcgetattr(m_fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(m_fd, TCSANOW, &t);
        }
    }
    ~Station() { close(); }
    bool isOpen() const { return m_fd >= 0; }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN)
                return false;
            else
                waitFor(POLLOUT, 1000);
        }
        return true;
    }

    // Reads until count bytes are there or nothing came for quietMs.
    QByteArray read(qsizetype count, int quietMs)
    {
        QByteArray got;
        while (got.size() < count && waitFor(POLLIN, quietMs)) {
            char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }

private:
    bool waitFor(short events, int timeoutMs)
    {
        pollfd p{m_fd, events, 0};
        return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & events);
    }

    int m_fd;
};

// A station that honours XOFF after lag more characters, against the
// control's logic on simulated time.
struct Run
{
    ControlInput::Counts counts;
    long stationStops = 0;
};

Run runStation(const ControlInput::Settings &settings, double lineRate, long chars, long lag)
{
    ControlInput control(settings);
    const auto charTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / lineRate));
    TimePoint t{};
    control.restart(t);
    Run run;
    long owed = -1; // characters still sent after an XOFF; -1 while running
    for (long sent = 0; sent < chars;) {
        if (owed == 0) {
            ++run.stationStops;
            const std::optional<TimePoint> until = control.deadline();
            if (!until)
                break;
            t = std::max(t, *until);
            if (control.timePassed(t) & ControlInput::SendXon) {
                control.xonSent(t);
                owed = -1;
            }
            continue;
        }
        t += charTime;
        ++sent;
        if (owed > 0)
            --owed;
        if (control.charArrived(t) & ControlInput::SendXoff) {
            control.xoffSent(t);
            owed = lag;
        }
    }
    run.counts = control.counts();
    return run;
}

} // namespace

class TstSimMachine : public QObject
{
    Q_OBJECT

private slots:
    void flowControl_data()
    {
        QTest::addColumn<ControlInput::Settings>("settings");
        QTest::addColumn<long>("lag");
        QTest::addColumn<long>("afterXoffMax");
        QTest::addColumn<bool>("overflows");
        QTest::addColumn<long>("episodes");

        // Filling at 0.9 a character time, the buffer reaches the high mark
        // after 54 characters, and again 36 after each XON at the low mark.
        const ControlInput::Settings buffer{0, 0ms, 64, 100, 48, 16, 0, false};
        QTest::newRow("buffer, station stops at once") << buffer << 0L << 0L << false << 27L;
        QTest::newRow("buffer, stop within the room") << buffer << 15L << 15L << false << 19L;
        QTest::newRow("buffer, stop too late") << buffer << 30L << 30L << true << 15L;
        QTest::newRow("buffer, XOFF ignored") << buffer << 100000L << 946L << true << 1L;
        const ControlInput::Settings counted{100, 50ms, 0, 0, 0, 0, 0, false};
        QTest::newRow("every 100, station stops at once") << counted << 0L << 0L << false << 10L;
        QTest::newRow("every 100, 7 late") << counted << 7L << 7L << false << 9L;
    }
    void flowControl()
    {
        QFETCH(ControlInput::Settings, settings);
        QFETCH(long, lag);
        QFETCH(long, afterXoffMax);
        QFETCH(bool, overflows);
        QFETCH(long, episodes);

        // 1000 characters at 1000/s; the buffer drains at 100/s.
        const Run run = runStation(settings, 1000, 1000, lag);
        QCOMPARE(run.counts.received, 1000L);
        QCOMPARE(run.counts.afterXoffMax, afterXoffMax);
        QCOMPARE(run.counts.overflow > 0, overflows);
        QCOMPARE(run.counts.xoffEpisodes, episodes);
        // One count a stop, adding up to the total, the largest the most.
        const std::vector<long> &perStop = run.counts.afterXoff;
        QCOMPARE(long(perStop.size()), episodes);
        QCOMPARE(std::accumulate(perStop.begin(), perStop.end(), 0L), run.counts.afterXoffTotal);
        QCOMPARE(*std::max_element(perStop.begin(), perStop.end()), afterXoffMax);
        QVERIFY(run.counts.bufferMax <= settings.bufferSize);
        if (overflows)
            QCOMPARE(run.counts.bufferMax, settings.bufferSize);
    }

    void stopCharacter()
    {
        ControlInput control({0, 0ms, 0, 0, 0, 0, 5, false});
        TimePoint t{};
        control.restart(t);
        unsigned actions = 0;
        for (int i = 1; i <= 8; ++i) {
            t += 1ms;
            actions = control.charArrived(t);
            QCOMPARE(bool(actions & ControlInput::SendStop), i == 5);
            if (i == 5)
                control.stopSent(t);
        }
        QCOMPARE(control.counts().afterStop, 3L);
        // Each opening of the port gets its stop anew.
        control.restart(t);
        for (int i = 1; i <= 5; ++i)
            actions = control.charArrived(t += 1ms);
        QVERIFY(actions & ControlInput::SendStop);
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("bitsPerChar");

        QTest::newRow("defaults") << QStringList{} << "" << 10.0;
        QTest::newRow("Fanuc 7E2") << QStringList{"--data", "7", "--parity", "even", "--stop", "2"} << "" << 11.0;
        QTest::newRow("5 bits, 1.5 stop, mark") << QStringList{"--data=5", "--parity=M", "--stop=1.5"} << "" << 8.5;
        QTest::newRow("unknown option") << QStringList{"--bauds", "9600"} << "unknown option" << 0.0;
        QTest::newRow("value missing") << QStringList{"--baud"} << "needs a value" << 0.0;
        QTest::newRow("bad parity") << QStringList{"--parity", "x"} << "--parity" << 0.0;
        QTest::newRow("bad stop bits") << QStringList{"--stop", "3"} << "--stop" << 0.0;
        QTest::newRow("character out of range") << QStringList{"--line-end", "13,300"} << "--line-end" << 0.0;
        QTest::newRow("two flow controls") << QStringList{"--xoff-after", "10", "--buffer", "64"} << "exclude" << 0.0;
        QTest::newRow("marks crossed") << QStringList{"--buffer", "64", "--high-mark", "10", "--low-mark", "20"} << "marks" << 0.0;
        QTest::newRow("mark without buffer") << QStringList{"--high-mark", "10"} << "need --buffer" << 0.0;
        QTest::newRow("stop char alone") << QStringList{"--stop-char", "19"} << "go together" << 0.0;
        QTest::newRow("framing without program") << QStringList{"--send-start", "18"} << "need --send" << 0.0;
        QTest::newRow("switch with value") << QStringList{"--obey-xoff=1"} << "takes no value" << 0.0;
        QTest::newRow("seed and random pauses") << QStringList{"--xoff-after", "10", "--seed", "18446744073709551615"} << "" << 10.0;
        QTest::newRow("seed without pauses") << QStringList{"--seed", "1"} << "--seed needs" << 0.0;
        QTest::newRow("seed with fixed holds") << QStringList{"--xoff-after", "10", "--seed", "3", "--fixed-hold"} << "" << 10.0;
        QTest::newRow("fixed holds without seed") << QStringList{"--xoff-after", "10", "--fixed-hold"} << "--fixed-hold needs" << 0.0;
        QTest::newRow("seed no number") << QStringList{"--xoff-after", "10", "--seed", "-1"} << "--seed" << 0.0;
        QTest::newRow("pauses without program") << QStringList{"--pause-after", "100"} << "needs --send" << 0.0;
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QFETCH(double, bitsPerChar);
        std::vector<std::string> argv;
        for (const QString &arg : args)
            argv.push_back(arg.toStdString());
        const ParsedOptions parsed = parseOptions(argv);
        if (error.isEmpty()) {
            QCOMPARE(QString::fromStdString(parsed.error), QString());
            QCOMPARE(parsed.options.frame.bitsPerChar(), bitsPerChar);
        } else {
            QVERIFY2(QString::fromStdString(parsed.error).contains(error), parsed.error.c_str());
        }
    }

    // With a seed every pause is drawn anew between 1 (0 for a time) and
    // twice the value given; the same seed draws the same pauses again. With
    // fixed holds only the counts are drawn.
    void seededPauses()
    {
        PauseDice fixed;
        QCOMPARE(fixed.count(100), 100L);
        QCOMPARE(fixed.time(20ms), 20ms);

        const auto xoffs = [](std::optional<std::uint64_t> seed, bool fixedHold = false) {
            ControlInput control({100, 20ms, 0, 0, 0, 0, 0, fixedHold}, seed);
            TimePoint t{};
            control.restart(t);
            QList<std::pair<long, long>> gapsAndHolds;  // characters before an XOFF, milliseconds held
            long since = 0;
            while (gapsAndHolds.size() < 2000) {
                ++since;
                if (control.charArrived(t += 1ms) & ControlInput::SendXoff) {
                    control.xoffSent(t);
                    const TimePoint xoffAt = t;
                    t = *control.deadline();
                    if (!(control.timePassed(t) & ControlInput::SendXon))
                        return QList<std::pair<long, long>>();
                    control.xonSent(t);
                    gapsAndHolds.append({since, std::chrono::duration_cast<std::chrono::milliseconds>(t - xoffAt).count()});
                    since = 0;
                }
            }
            return gapsAndHolds;
        };
        const auto fixedRun = xoffs(std::nullopt);
        QCOMPARE(fixedRun.size(), 2000);
        QVERIFY(std::all_of(fixedRun.begin(), fixedRun.end(), [](auto p) { return p == std::pair(100L, 20L); }));

        const auto seeded = xoffs(7);
        QCOMPARE(seeded.size(), 2000);
        long minGap = 1000, maxGap = 0, minHold = 1000, maxHold = 0;
        for (const auto &[gap, hold] : seeded) {
            minGap = std::min(minGap, gap);
            maxGap = std::max(maxGap, gap);
            minHold = std::min(minHold, hold);
            maxHold = std::max(maxHold, hold);
        }
        QCOMPARE(minGap, 1L);
        QCOMPARE(maxGap, 200L);
        QCOMPARE(minHold, 0L);
        QCOMPARE(maxHold, 40L);
        QCOMPARE(xoffs(7), seeded);
        QVERIFY(xoffs(8) != seeded);

        // Fixed holds: the counts still drawn, every hold as given.
        const auto counted = xoffs(7, true);
        QCOMPARE(counted.size(), 2000);
        QVERIFY(std::all_of(counted.begin(), counted.end(), [](auto p) { return p.second == 20L; }));
        const auto [fewest, most] = std::minmax_element(counted.begin(), counted.end());
        QCOMPARE(fewest->first, 1L);
        QCOMPARE(most->first, 200L);
    }

    void bufferDefaults()
    {
        const ParsedOptions parsed = parseOptions({"--buffer", "256", "--baud", "4800", "--data", "7", "--parity", "even", "--stop", "2"});
        QCOMPARE(QString::fromStdString(parsed.error), QString());
        QCOMPARE(parsed.options.highMark, 192L);
        QCOMPARE(parsed.options.lowMark, 64L);
        QCOMPARE(parsed.options.drainRate, 4800.0 / 11 / 2);
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QByteArray>("framed");

        QTest::newRow("LF to CR LF") << QByteArray("%\nG0 X1\n%\n") << QByteArray("\r\n") << QByteArray("\x12%\r\nG0 X1\r\n%\r\n\x14");
        QTest::newRow("CR LF to LF") << QByteArray("G0\r\n\r\nM30\r\n") << QByteArray("\n") << QByteArray("\x12G0\n\nM30\n\x14");
        QTest::newRow("last line without end") << QByteArray("G0\nM30") << QByteArray("\n") << QByteArray("\x12G0\nM30\n\x14");
        QTest::newRow("empty program") << QByteArray() << QByteArray("\n") << QByteArray("\x12\x14");
        QTest::newRow("lone CR stays") << QByteArray("G0\rX1\n") << QByteArray("\n") << QByteArray("\x12G0\rX1\n\x14");
    }
    void framing()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, lineEnd);
        QFETCH(QByteArray, framed);
        QCOMPARE(toQ(frameProgram(toBytes(text), {18}, toBytes(lineEnd), {20})), framed);
    }

    // The station writes a whole program at once; the machine must take it
    // at the line rate, record it unchanged and stop it with XOFF.
    void receivesAtLineRate()
    {
        const QByteArray program = sample("cone.ngc");
        QVERIFY2(!program.isEmpty(), "the NC samples are missing: " NORVANE_NC_SAMPLES);
        QTemporaryDir dir;
        const QString recordPath = dir.filePath(QStringLiteral("record.nc"));
        SimProcess sim({"--baud", "38400", "--xoff-after", "300", "--xoff-hold", "20", "--exit-idle", "300",
                        "--record", recordPath});
        Station station(sim.device());
        QVERIFY(station.isOpen());
        QVERIFY(station.write(program));
        const QByteArray flow = station.read(2, 3000);
        const QJsonObject report = sim.report();

        QFile record(recordPath);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(record.readAll(), program);
        QCOMPARE(flow, QByteArray("\x13\x11"));
        QCOMPARE(report.value("received").toInt(), program.size());
        // The first XOFF after 300 characters; a second 300 after the XON,
        // unless the machine woke so late from its 20 ms hold that the rest
        // had arrived meanwhile, as on a busy computer.
        const int episodes = report.value("xoff_episodes").toInt();
        QVERIFY2(episodes == 1 || episodes == 2, qPrintable(QString::number(episodes)));
        // The station ignored the XOFF: all that reached the machine in the
        // 20 ms hold counts, a line's worth at least.
        QVERIFY(report.value("after_xoff_max").toInt() > 20);
        const QJsonArray perStop = report.value("after_xoff").toArray();
        QCOMPARE(perStop.size(), episodes);
        int total = 0;
        int most = 0;
        for (const QJsonValue &count : perStop) {
            total += count.toInt();
            most = std::max(most, count.toInt());
        }
        QCOMPARE(total, report.value("after_xoff_total").toInt());
        QCOMPARE(most, report.value("after_xoff_max").toInt());
        // Never faster than the line; the station kept it busy throughout.
        const double share = report.value("line_share").toDouble();
        QVERIFY2(share > 0.99 && share < 1.0001, qPrintable(QString::number(share)));
    }

    // The scheduler and the report agree on the priority; a refusal is said.
    void realtimePriority()
    {
        SimProcess sim({"--realtime", "--exit-idle", "100"});
        Station station(sim.device());
        QVERIFY(station.isOpen());
        const bool fifo = sched_getscheduler(pid_t(sim.pid())) == SCHED_FIFO;
        QVERIFY(station.write("G0 X0\n"));
        const QJsonObject report = sim.report();
        QCOMPARE(report.value("realtime").toBool(), fifo);
        if (!fifo)
            QVERIFY(sim.errors().contains("no real-time priority"));
    }

    // The machine sends a framed program paced by the line, pauses on the
    // station's XOFF and goes on at XON.
    void sendsAndObeysXoff()
    {
        const QByteArray program = sample("cone.ngc");
        QVERIFY2(!program.isEmpty(), "the NC samples are missing: " NORVANE_NC_SAMPLES);
        SimProcess sim({"--baud", "9600", "--data", "7", "--parity", "even", "--stop", "2", "--obey-xoff",
                        "--send", NORVANE_NC_SAMPLES "/cone.ngc", "--send-start", "18", "--send-stop", "20",
                        "--line-end", "13,10", "--send-delay", "50", "--exit-after-send"});
        const QByteArray expected = toQ(frameProgram(toBytes(program), {18}, {13, 10}, {20}));
        Station station(sim.device());
        QVERIFY(station.isOpen());

        QElapsedTimer clock;
        clock.start();
        QByteArray got = station.read(200, 3000);
        QVERIFY(got.size() >= 200);
        const qsizetype beforeXoff = got.size();
        QVERIFY(station.write("\x13"));
        got += station.read(expected.size(), 50);
        const qsizetype afterXoff = got.size() - beforeXoff;
        QCOMPARE(station.read(expected.size(), 300), QByteArray());
        QVERIFY(station.write("\x11"));
        got += station.read(expected.size(), 1000);
        const double seconds = clock.nsecsElapsed() / 1e9;

        QCOMPARE(got, expected);
        QVERIFY2(afterXoff < 20, qPrintable(QString::number(afterXoff)));
        // 11 bits a character at 9600 baud, plus the 300 ms held.
        QVERIFY(seconds > expected.size() * 11.0 / 9600 + 0.3);
        const QJsonObject report = sim.report();
        QCOMPARE(report.value("sent").toInt(), expected.size());
        QCOMPARE(report.value("sends_done").toInt(), 1);
        QCOMPARE(report.value("received").toInt(), 2);
    }

    // The machine's own pauses in a send: the program arrives whole, later
    // than the line alone would bring it.
    void pausesItsSend()
    {
        const QByteArray program = sample("daisy.ngc");
        QVERIFY2(!program.isEmpty(), "the NC samples are missing: " NORVANE_NC_SAMPLES);
        SimProcess sim({"--baud", "115200", "--send", NORVANE_NC_SAMPLES "/daisy.ngc", "--send-delay", "50",
                        "--pause-after", "1000", "--pause", "50", "--seed", "11", "--exit-after-send"});
        const QByteArray expected = toQ(frameProgram(toBytes(program), {}, {10}, {}));
        Station station(sim.device());
        QVERIFY(station.isOpen());

        QByteArray got = station.read(1, 3000);
        const qsizetype first = got.size();
        QElapsedTimer clock;
        clock.start();
        got += station.read(expected.size(), 500);
        const double seconds = clock.nsecsElapsed() / 1e9;
        QCOMPARE(got, expected);
        const QJsonObject report = sim.report();
        QCOMPARE(report.value("send_pauses").toInt(), 3);
        // The three pauses of seed 11 last 85 ms together.
        const double lineSeconds = double(expected.size() - first) * 10 / 115200;
        QVERIFY2(seconds > lineSeconds + 0.06, qPrintable(QString::number(seconds - lineSeconds)));
    }

    // For a send test: the start character once the port is open, the stop
    // character after the count, the link gone and the end when the station
    // closes.
    void startAndStopCharacters()
    {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyNC0"));
        // At real-time priority: woken late on a busy computer, the machine
        // would have taken all 150 characters before its stop went out.
        SimProcess sim({"--baud", "115200", "--start-char", "17", "--start-delay", "20", "--stop-char", "19",
                        "--stop-after", "100", "--exit-on-close", "--link", link, "--realtime"});
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device());
        Station station(link);
        QVERIFY(station.isOpen());
        QCOMPARE(station.read(1, 2000), QByteArray("\x11"));
        QVERIFY(station.write(QByteArray(150, 'N')));
        QCOMPARE(station.read(1, 2000), QByteArray("\x13"));
        station.close();

        const QJsonObject report = sim.report();
        QCOMPARE(report.value("openings").toInt(), 1);
        QCOMPARE(report.value("received").toInt(), 150);
        QCOMPARE(report.value("stops_sent").toInt(), 1);
        // Those that had arrived before the stop went out do not count.
        const int afterStop = report.value("after_stop").toInt();
        QVERIFY2(afterStop <= 50 && (afterStop > 0 || !report.value("realtime").toBool()),
                 qPrintable(QString::number(afterStop)));
        QVERIFY(!QFileInfo(link).isSymLink());
    }
};

QTEST_GUILESS_MAIN(TstSimMachine)
#include "tst_simmachine.moc"
