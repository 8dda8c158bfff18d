// How a session ends badly on a station that several operators share: a
// signal (a logout, a shutdown, kill) or a display that goes away while a
// transfer window has the port. The next operator, another user, must get
// the port: its lock file gone, the device no longer held exclusively.

#include "platform/portlock.h"
#include "profiletext.h"
#include "station/sendloop.h"
#include "support/filerights.h"
#include "support/simulatedmachine.h"

#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/stat.h>

using namespace norvane;
using station::SendLoop;

namespace {

QString windowsPath(QString path)
{
    return path.replace(u'/', u'\\');
}

// An X server of its own, on a display number that it picks.
class XServer
{
public:
    XServer()
    {
        m_process.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp"});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(20000))
            m_display = u':' + QString::fromLatin1(m_process.readLine()).trimmed();
    }
    ~XServer() { stop(); }
    // Empty when the server did not start.
    QString display() const { return m_display; }
    // As a crashed or logged-out X server: the clients' connections break.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace

class TstSessionEnd : public QObject
{
    Q_OBJECT

private slots:
    void nextOperatorGetsThePort_data()
    {
        QTest::addColumn<QString>("transferSwitch");
        // A signal's number, or 0: the X server goes away.
        QTest::addColumn<int>("signal");
        // How long the machine holds the send by XOFF, after every 200
        // characters, so that the send is under way when the end comes.
        QTest::addColumn<int>("xoffHold");

        QTest::newRow("SIGTERM, send under way") << "/S" << int(SIGTERM) << 300;
        QTest::newRow("SIGTERM, send held by the machine") << "/S" << int(SIGTERM) << 600000;
        QTest::newRow("SIGHUP, receive window") << "/E" << int(SIGHUP) << 600000;
        QTest::newRow("SIGINT, receive window") << "/E" << int(SIGINT) << 600000;
        QTest::newRow("display lost, send under way") << "/S" << 0 << 600000;
    }

    void nextOperatorGetsThePort()
    {
        QFETCH(QString, transferSwitch);
        QFETCH(int, signal);
        QFETCH(int, xoffHold);
        const bool sending = transferSwitch == QLatin1String("/S");
        const bool held = xoffHold > 10000;

        test::SimulatedMachine machine;
        // At real-time priority, so that its XOFF comes at its count on a
        // busy computer too: inside the second line.
        QVERIFY(machine.start({"--baud", "9600", "--xoff-after", "200", "--xoff-hold", QString::number(xoffHold),
                               "--realtime"}));
        const QString device = QString::fromLocal8Bit(machine.process.readLine()).trimmed();
        // The next operator reaches the folder and the device, as the group
        // dialout reaches a serial device.
        QVERIFY(QFile::setPermissions(machine.dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                              | QFile::ReadOther | QFile::ExeOther));
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0666), 0);
        machine.dir.write("MILL.mfi",
                          tools::profileFromLines({"[SENDEN]", "COM=1", "BAUD=9600", "DATA=8", "FLUSS=XOn-XOff",
                                                   "ZDATEIENDE=37", "ZADATEIENDE=1", "ENDE=10", "AUTO=1",
                                                   "[EMPFANG]", "BAUD=9600", "DATA=8"}));
        // Lines of 150 characters, so that one is under way at each XOFF.
        QByteArray program;
        for (int n = 1; n <= 400; ++n) {
            const QByteArray line = "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 97) + " Y0 (";
            program += line + QByteArray(148 - line.size(), 'A') + ")\n";
        }
        machine.dir.write("prog.nc", program);
        machine.dir.write("main.ini", "[path]\r\noutbox=" + machine.dir.path().toUtf8() + "\r\n");
        const QString runtime = machine.dir.mkdir("laufzeit/");
        QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        std::optional<XServer> xServer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        if (signal == 0) {
            xServer.emplace();
            QVERIFY2(!xServer->display().isEmpty(), "Xvfb did not start (tools/install-deps installs it)");
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), xServer->display());
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(NORVANE_PROGRAM),
                      {transferSwitch + "/M=" + windowsPath(machine.dir.path("MILL")) + "/D="
                       + windowsPath(machine.dir.path("prog.nc"))});
        QVERIFY(station.waitForStarted());

        // The window has the port: its lock file is there, and a send has begun.
        const auto stationErrors = [&] { return QString::fromUtf8(station.readAllStandardError()); };
        const auto portOpenOrEnded = [&] {
            return platform::FindPortLock(machine.link) || station.state() != QProcess::Running;
        };
        QVERIFY2(QTest::qWaitFor(portOpenOrEnded, 60000), "the station did not open its port");
        QVERIFY2(station.state() == QProcess::Running, qPrintable(stationErrors()));
        // A send is under way once the machine has held it the first time.
        if (sending)
            QVERIFY(QTest::qWaitFor([&] { return machine.recorded().size() >= 200; }, 60000));

        if (signal != 0)
            QCOMPARE(::kill(pid_t(station.processId()), signal), 0);
        else
            xServer->stop();
        QVERIFY(station.waitForFinished(60000));
        const QString errors = stationErrors();
        QVERIFY2(station.exitStatus() == QProcess::NormalExit, qPrintable(errors));
        QCOMPARE(station.exitCode(), signal != 0 ? 128 + signal : 1);
        if (signal != 0) {
            QVERIFY2(errors.contains(u"Norvane wird beendet"), qPrintable(errors));
            if (sending) {
                // Broken off after the line under way, unless the machine
                // holds that line: it is given up then, and said to be.
                QVERIFY2(errors.contains(u"Übertragung abgebrochen!"), qPrintable(errors));
                QVERIFY2(errors.contains(SendLoop::LineGivenUpText) == held, qPrintable(errors));
            }
        }

        const std::optional<platform::PortLock> lock = platform::FindPortLock(machine.link);
        QVERIFY2(!lock, qPrintable(lock ? lock->file : QString()));
        {
            // The next operator, another user, opens the port as the program does.
            const test::ThreadUser nextOperator;
            QSerialPort port(machine.link);
            QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        }
        // The machine was not handed a program that looks complete, nor,
        // where it took the line under way, a cut line.
        if (sending) {
            machine.process.terminate();
            QVERIFY(machine.process.waitForFinished(30000));
            const QByteArray recorded = machine.recorded();
            QVERIFY(!recorded.contains('%'));
            if (!held)
                QVERIFY2(recorded.endsWith('\n'), recorded.right(40).constData());
        }
    }
};

QTEST_GUILESS_MAIN(TstSessionEnd)
#include "tst_sessionend.moc"
