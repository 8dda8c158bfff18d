// Megabytes each way through the real port and the simulated machine on a
// pseudo-terminal, compared byte for byte: nothing lost, nothing doubled.
// The machine stops the station with XOFF, and pauses its own sending, at
// random moments for random lengths. The station stalls at random moments
// too: its window thread, as on a busy desktop, so that received blocks
// pile up in the port and writes finish while nobody looks; and the whole
// process, port thread and all, so that the pseudo-terminal backs up.
//
// NORVANE_SOAK_MB sets the megabytes each way (default 1); the seed of every
// random choice is printed, and NORVANE_SOAK_SEED replays it.

#include "platform/qtserialport.h"
#include "station/empfang.h"
#include "station/sendloop.h"
#include "support/envguard.h"
#include "support/framedreception.h"
#include "support/recordingdialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <ctime>
#include <random>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace norvane;
using namespace norvane::station;
using platform::TSerialPortNG;

namespace {

// 4 Mbaud, the fastest line the machine plays: 400 000 characters a second.
constexpr int Baud = 4000000;

qint64 soakBytes()
{
    bool ok = false;
    const double megabytes = qEnvironmentVariable("NORVANE_SOAK_MB").toDouble(&ok);
    return qint64((ok && megabytes > 0 ? megabytes : 1.0) * 1024 * 1024);
}

quint64 soakSeed()
{
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("NORVANE_SOAK_SEED").toULongLong(&ok);
    return ok ? seed : QRandomGenerator::system()->generate64();
}

// Time enough for the line and the pauses, several times over.
int timeoutMs(qint64 bytes)
{
    return 60000 + int(bytes / 1024 * 20);
}

// NC-like lines of random length: every byte from blank to 255, none that a
// transfer frames with or that the handshake takes for itself. LF ends each.
QByteArray makeProgram(qint64 size, quint64 seed)
{
    std::mt19937_64 random(seed);
    QByteArray program;
    program.reserve(size);
    while (program.size() < size) {
        const qsizetype length = qsizetype(random() % 90);
        for (qsizetype i = 0; i < length; ++i)
            program += char(0x20 + random() % 224);
        program += '\n';
    }
    return program;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Empty when the two are equal, else where and how they part.
QString difference(const QByteArray &got, const QByteArray &expected)
{
    if (got == expected)
        return {};
    qsizetype at = 0;
    const qsizetype common = qMin(got.size(), expected.size());
    while (at < common && got.at(at) == expected.at(at))
        ++at;
    const qsizetype from = qMax<qsizetype>(0, at - 20);
    return QStringLiteral("%1 bytes where %2 were expected, the first difference at %3:\n  got      %4\n  expected %5")
        .arg(got.size())
        .arg(expected.size())
        .arg(at)
        .arg(QString::fromLatin1(got.mid(from, 60).toPercentEncoding(" ")),
             QString::fromLatin1(expected.mid(from, 60).toPercentEncoding(" ")));
}

// Blocks the window thread for up to 10 ms, up to 100 ms apart.
class Staller : public QObject
{
public:
    explicit Staller(quint64 seed) : m_random(seed)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(m_random() % 11));
            m_timer.start(int(m_random() % 101));
        });
        m_timer.start(0);
    }

private:
    std::mt19937_64 m_random;
    QTimer m_timer;
};

// Stops the whole station process now and then, from a child process:
// SIGSTOP, the stall, SIGCONT. Nothing reads the line meanwhile, and at the
// soak's rate the pseudo-terminal is full within 200 ms. The first stall
// comes early and lasts 300 ms, so that every run has one; the others last
// up to 400 ms, up to 1.5 s apart.
class Freezer
{
public:
    explicit Freezer(quint64 seed)
    {
        std::mt19937_64 random(seed);
        // Pause, stall, pause, stall, ... in milliseconds, drawn before the
        // fork: the child of a threaded process may only make system calls.
        std::vector<long> schedule{300, 300};
        for (int i = 0; i < 2000; ++i) {
            schedule.push_back(long(random() % 1500));
            schedule.push_back(long(random() % 401));
        }
        const pid_t station = ::getpid();
        m_child = ::fork();
        if (m_child != 0)
            return;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        struct sigaction quit = {};
        quit.sa_handler = [](int) { s_quit = 1; };
        ::sigaction(SIGTERM, &quit, nullptr);
        sigset_t terms;
        sigemptyset(&terms);
        sigaddset(&terms, SIGTERM);
        ::sigprocmask(SIG_UNBLOCK, &terms, nullptr);
        for (std::size_t i = 0; !s_quit && ::getppid() == station; i = (i + 2) % schedule.size()) {
            sleepMs(schedule[i]);
            if (s_quit)
                break;
            ::kill(station, SIGSTOP);
            sleepMs(schedule[i + 1]);
            // Also when told to quit: the station must not stay stopped.
            ::kill(station, SIGCONT);
        }
        ::_exit(0);
    }
    ~Freezer()
    {
        if (m_child <= 0)
            return;
        ::kill(m_child, SIGTERM);
        ::waitpid(m_child, nullptr, 0);
    }

private:
    static void sleepMs(long ms)
    {
        const timespec time{ms / 1000, (ms % 1000) * 1000000};
        ::nanosleep(&time, nullptr);
    }

    static inline volatile sig_atomic_t s_quit = 0;
    pid_t m_child = -1;
};

// The machine's device under COM1 of a norvane.ini in a scratch folder,
// which is the program directory.
struct Line
{
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("ttyNC"));
    QString report = dir.filePath(QStringLiteral("report.json"));
    test::EnvGuard programDir{"NORVANE_DIR", (dir.path() + QLatin1Char('/')).toLocal8Bit()};
    QProcess machine;

    Line() { writeFile(dir.filePath(QStringLiteral("norvane.ini")), "[ports]\nCOM1=" + link.toLocal8Bit() + "\n"); }
    ~Line()
    {
        if (machine.state() != QProcess::NotRunning) {
            machine.kill();
            machine.waitForFinished();
        }
    }

    bool start(const QStringList &args)
    {
        machine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        machine.start(QStringLiteral(NORVANE_SIMMACHINE),
                      QStringList{"--link", link, "--baud", QString::number(Baud), "--exit-on-close", "--report",
                                  report}
                          + args);
        return machine.waitForStarted() && machine.waitForReadyRead(5000);
    }
    QJsonObject finalReport() { return QJsonDocument::fromJson(readFile(report)).object(); }
};

struct CountingView : SendView
{
    void ShowSending(bool) override {}
    void ShowStatus(const QString &text) override { last = text; }
    QString last;
};

} // namespace

class TstSoak : public QObject
{
    Q_OBJECT

private:
    quint64 m_seed = 0;
    qint64 m_bytes = 0;
    QByteArray m_program;
    QString seedText() const { return QStringLiteral("NORVANE_SOAK_SEED=%1").arg(m_seed); }

private slots:
    void initTestCase()
    {
        m_seed = soakSeed();
        m_bytes = soakBytes();
        qInfo("soak: %.1f MB each way, %s", double(m_bytes) / (1024 * 1024), qPrintable(seedText()));
        m_program = makeProgram(m_bytes, m_seed);
    }

    // SendLoop under XON/XOFF: the machine holds the line about every 20 000
    // characters for 0 to 20 ms.
    void sendsEveryByteOnce()
    {
        Line line;
        const QString programPath = line.dir.filePath(QStringLiteral("soak.nc"));
        const QString record = line.dir.filePath(QStringLiteral("record.nc"));
        QVERIFY(writeFile(programPath, m_program));
        QVERIFY(line.start({"--record", record, "--xoff-after", "20000", "--xoff-hold", "10", "--seed",
                            QString::number(m_seed)}));

        TransferSettings settings;
        settings.TxZDATEISTART = settings.TxZDATEIENDE = '%';
        settings.TxZADATEISTART = settings.TxZADATEIENDE = 1;
        settings.TxENDE = '\n';
        test::RecordingDialogs dialogs;
        platform::QtSerialPortNG port;
        port.SetCommPort(QStringLiteral("COM1"));
        port.SetBaudRate(Baud);
        port.SetFlowControl(TSerialPortNG::Handshake::XonXoff);
        port.SetActive(true);
        QVERIFY(port.Active());

        CountingView view;
        SendLoop loop(port, settings, view);
        QSignalSpy ended(&loop, &SendLoop::SendEnded);
        QElapsedTimer clock;
        clock.start();
        {
            Staller staller(m_seed + 2);
            Freezer freezer(m_seed + 3);
            loop.StartenClick(programPath);
            QVERIFY2(ended.wait(timeoutMs(m_bytes)), qPrintable(seedText()));
        }
        QCOMPARE(view.last, QStringLiteral("Übertragung beendet"));
        QCOMPARE(dialogs.shown, QStringList());

        // The lead-in line "%", the program, the file end "%".
        const QByteArray expected = "%\n" + m_program + "%\n";
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(record).size(), expected.size(), 10000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        port.SetActive(false);
        QVERIFY(line.machine.waitForFinished(5000));
        const QString wrong = difference(readFile(record), expected);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + "\n" + seedText()));

        const QJsonObject report = line.finalReport();
        QVERIFY(report.value("xoff_episodes").toInt() > 0);
        qInfo("soak: sent %lld bytes in %.1f s, held %d times by XOFF", qint64(expected.size()), seconds,
              report.value("xoff_episodes").toInt());
    }

    // Into the receive window's editor and out to the hand-over file: the
    // machine pauses about every 20 000 characters for 0 to 20 ms.
    void receivesEveryByteOnce()
    {
        Line line;
        const QString programPath = line.dir.filePath(QStringLiteral("soak.nc"));
        QVERIFY(writeFile(programPath, m_program));
        QVERIFY(line.start({"--send", programPath, "--send-start", "18", "--send-stop", "20", "--line-end", "10",
                            "--send-delay", "100", "--pause-after", "20000", "--pause", "10", "--seed",
                            QString::number(m_seed)}));

        StationState state;
        TransferSettings &s = state.Settings;
        test::receiveFramedByDc2Dc4(s, Baud);
        s.RxFLUSS = Flow::XonXoff;
        test::RecordingDialogs dialogs;
        QWidget mainWindow;
        platform::QtSerialPortNG port;
        TEForm form(state, &mainWindow, port);
        form.show();
        QCOMPARE(form.Status->currentMessage(), QStringLiteral("Com-Port geöffnet"));

        const qsizetype lines = m_program.count('\n');
        QElapsedTimer clock;
        clock.start();
        {
            Staller staller(m_seed + 2);
            Freezer freezer(m_seed + 3);
            QTRY_COMPARE_WITH_TIMEOUT(form.Status->currentMessage(),
                                      QStringLiteral("Übertragung beendet! Zeilen: %1").arg(lines),
                                      timeoutMs(m_bytes));
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        dialogs.answers = {true};
        form.Ostrimel->click();
        QVERIFY(!form.isVisible());
        QVERIFY(line.machine.waitForFinished(5000));
        QCOMPARE(dialogs.shown, QStringList{"question: " + TEForm::CloseQuestion});

        // Every line with CR LF, and the empty one that the stop character ends.
        QByteArray expected = m_program;
        expected.replace("\n", "\r\n");
        expected += "\r\n";
        const QString wrong = difference(readFile(line.dir.filePath(QStringLiteral("Kiro.tmp"))), expected);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong + "\n" + seedText()));

        const QJsonObject report = line.finalReport();
        QVERIFY(report.value("send_pauses").toInt() > 0);
        QVERIFY(report.value("send_blocked").toInt() > 0);
        qInfo("soak: received %lld bytes in %.1f s, %d pauses of the machine, %d times the line backed up",
              qint64(m_program.size()), seconds, report.value("send_pauses").toInt(),
              report.value("send_blocked").toInt());
    }
};

int main(int argc, char *argv[])
{
    // A full soak takes longer than Qt Test gives a test function.
    if (!qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(timeoutMs(soakBytes()) + 60000));
    QApplication app(argc, argv);
    TstSoak test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"
