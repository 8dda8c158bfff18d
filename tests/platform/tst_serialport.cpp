#include "platform/portlock.h"
#include "platform/qtserialport.h"
#include "platform/qtserialport_modem.h"
#include "platform/qttexts.h"
#include "platform/serialpace.h"
#include "support/envguard.h"
#include "support/filerights.h"
#include "support/pty.h"
#include "support/scratchdir.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <asm/termbits.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <fcntl.h>
#include <pwd.h>
#include <functional>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using norvane::platform::ModemWatch;
using norvane::platform::QtSerialPortNG;
using norvane::platform::SerialPace;
using norvane::platform::TSerialPortNG;
using norvane::test::EnvGuard;
using norvane::test::Pty;
using norvane::test::ScratchDir;
using Handshake = TSerialPortNG::Handshake;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A port on COM1, which norvane.ini maps to the slave of a pseudo-terminal;
// the test plays the machine on the master.
struct Rig
{
    ScratchDir dir;
    Pty pty;
    EnvGuard programDir{"NORVANE_DIR", dir.path().toLocal8Bit()};
    QtSerialPortNG port;

    explicit Rig(quint32 baud = 115200, Handshake flow = Handshake::None)
    {
        dir.write(QStringLiteral("norvane.ini"), "[ports]\nCOM1=" + pty.slavePath().toLocal8Bit() + "\n");
        port.SetCommPort(QStringLiteral("COM1"));
        port.SetBaudRate(baud);
        port.SetFlowControl(flow);
    }

    QByteArray takeBlocks(int *count = nullptr)
    {
        QByteArray bytes;
        while (port.NextClusterSize() >= 0) {
            bytes += port.ReadNextClusterAsString();
            if (count)
                ++*count;
        }
        return bytes;
    }
};

// The C locale for one scope, as on a station set up in English or not at
// all: the system's reasons are English there.
class CLocale
{
public:
    CLocale() : m_old(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, "C"); }
    ~CLocale() { std::setlocale(LC_ALL, m_old.constData()); }
    CLocale(const CLocale &) = delete;
    CLocale &operator=(const CLocale &) = delete;

private:
    QByteArray m_old;
};

// The errno of an open of path, or 0 when it opened.
int openError(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// A folder that another user may look into, for the port's norvane.ini.
void openToOthers(const ScratchDir &dir)
{
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther);
}

int errorsAt(const QSignalSpy &spy, quint32 place)
{
    int count = 0;
    for (const QList<QVariant> &args : spy)
        count += args.at(0).toUInt() == place;
    return count;
}

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Printable text with a line end now and then, of the given length.
QByteArray ncText(qsizetype size)
{
    QByteArray text;
    for (int line = 1; text.size() < size; ++line)
        text += "N" + QByteArray::number(line * 10) + " G01 X" + QByteArray::number(line % 97)
            + " Y-12.5 F400\n";
    text.truncate(size);
    return text;
}

// The slave's line settings, as the master sees them.
termios2 deviceTermios(const Pty &pty)
{
    termios2 tio = {};
    if (::ioctl(pty.masterFd(), TCGETS2, &tio) != 0)
        qFatal("TCGETS2 on the master failed");
    return tio;
}

// How long this thread has waited for a processor, from the scheduler's
// statistics; 0 where the system keeps none.
std::chrono::nanoseconds runQueueDelay()
{
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return std::chrono::nanoseconds(fields.size() >= 2 ? fields.at(1).toLongLong() : 0);
}

// Runs the event loop until done() holds, waking at once on every event:
// QTest::qWait sleeps between its rounds, and a writer that chains lines on
// SendFinished would then wait for the test instead of the line.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start(1);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

class TstSerialPort : public QObject
{
    Q_OBJECT

private slots:
    // The pace of the writes, without a device.
    void paceStaysAFewCharactersAhead_data();
    void paceStaysAFewCharactersAhead();
    void lineChanges_data();
    void lineChanges();
    void modemWatchStopsAWaitThatNeverEnds();
    void modemWatchFallsBackToPolling_data();
    void modemWatchFallsBackToPolling();

    // The port on a pseudo-terminal.
    void settingsReachTheDevice_data();
    void settingsReachTheDevice();
    void openFailures_data();
    void openFailures();
    void secondOpenFails();
    void anotherUserCannotOpenWhileHeld();
    void openFailureReasonsAreGerman_data();
    void openFailureReasonsAreGerman();
    void lockFileSaysWhoseAndWhatToDo_data();
    void lockFileSaysWhoseAndWhatToDo();
    void qtSerialPortTextsAreGerman();
    void bytesPassUnchanged_data();
    void bytesPassUnchanged();
    void xoffHoldsTheWrite_data();
    void xoffHoldsTheWrite();
    void writesKeepTheLineBusy_data();
    void writesKeepTheLineBusy();
    void pendingLinesAreDropped();
    void noLineBeginsBeforeTheProgramSawWhatCame();
    void sendStringRefused();
    void closeDropsAPendingWrite();
    void farEndHangsUp();
};

void TstSerialPort::paceStaysAFewCharactersAhead_data()
{
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<bool>("parity");
    QTest::addColumn<double>("stopBits");
    QTest::addColumn<qint64>("charTimeNs");
    QTest::addColumn<qint64>("lateUs");
    QTest::addColumn<bool>("lineBusy");

    QTest::newRow("9600 8N1, on time") << 9600u << 8 << false << 1.0 << qint64(1041667) << qint64(0) << true;
    QTest::newRow("115200 8N1, on time")
        << 115200u << 8 << false << 1.0 << qint64(86806) << qint64(0) << true;
    QTest::newRow("300 7E2") << 300u << 7 << true << 2.0 << qint64(36666667) << qint64(0) << true;
    // Waking late by less than the characters still ahead costs nothing...
    QTest::newRow("115200, woken 0.2 ms late")
        << 115200u << 8 << false << 1.0 << qint64(86806) << qint64(200) << true;
    // ... waking later lets the line idle, but is not made up by a burst.
    QTest::newRow("115200, woken 3 ms late")
        << 115200u << 8 << false << 1.0 << qint64(86806) << qint64(3000) << false;
    QTest::newRow("921600: a lead of a millisecond")
        << 921600u << 8 << false << 1.0 << qint64(10851) << qint64(0) << true;
}

// Drives the pace the way the port's writer does: hand what there is room
// for, sleep until there is room for the next piece (plus a lateness), and
// never let more than the lead get ahead of the wire.
void TstSerialPort::paceStaysAFewCharactersAhead()
{
    QFETCH(quint32, baud);
    QFETCH(int, dataBits);
    QFETCH(bool, parity);
    QFETCH(double, stopBits);
    QFETCH(qint64, charTimeNs);
    QFETCH(qint64, lateUs);
    QFETCH(bool, lineBusy);

    SerialPace pace(baud, SerialPace::frameBits(dataBits, parity, stopBits));
    QCOMPARE(pace.charTime().count(), charTimeNs);
    if (baud <= 115200)
        QVERIFY(pace.lead() <= 16);
    else
        QVERIFY(pace.lead() * pace.charTime() >= 1ms);

    const qsizetype total = 3000;
    const auto start = Clock::time_point() + 1h;
    auto now = start;
    qsizetype sent = 0;
    qsizetype mostAhead = 0;
    while (sent < total) {
        const qsizetype least = std::min(pace.piece(), total - sent);
        if (pace.room(now) < least) {
            QVERIFY(pace.roomFor(least) > now);
            now = pace.roomFor(least) + std::chrono::microseconds(lateUs);
            continue;
        }
        const qsizetype count = std::min(pace.room(now), total - sent);
        pace.handed(now, count);
        sent += count;
        mostAhead = std::max<qsizetype>(mostAhead,
                                        (pace.drained() - now + pace.charTime() - 1ns) / pace.charTime());
    }
    QVERIFY2(mostAhead <= pace.lead(), qPrintable(QString::number(mostAhead)));
    const auto lineTime = total * pace.charTime();
    if (lineBusy)
        QCOMPARE(pace.drained() - start, lineTime);
    else
        QVERIFY(pace.drained() - start > lineTime);
}

void TstSerialPort::lineChanges_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::addColumn<Handshake>("flow");
    QTest::addColumn<quint32>("events");
    QTest::addColumn<quint32>("holds");

    using namespace norvane::platform;
    QTest::newRow("CTS on") << 0 << TIOCM_CTS << Handshake::None << quint32(evCts) << quint32(0);
    QTest::newRow("carrier on") << 0 << TIOCM_CAR << Handshake::None << quint32(evRlsd) << quint32(0);
    QTest::newRow("ring off") << TIOCM_RNG << 0 << Handshake::None << quint32(evRing) << quint32(0);
    QTest::newRow("CTS and DSR off together")
        << (TIOCM_CTS | TIOCM_DSR) << 0 << Handshake::None << quint32(evCts | evDsr) << quint32(0);
    QTest::newRow("output lines are no events")
        << 0 << (TIOCM_RTS | TIOCM_DTR) << Handshake::None << quint32(0) << quint32(0);
    QTest::newRow("CTS off holds under RTS/CTS")
        << TIOCM_CTS << 0 << Handshake::RtsCts << quint32(evCts) << quint32(fCtlHold);
    QTest::newRow("DSR off holds under DSR/DTR")
        << (TIOCM_DSR | TIOCM_CTS) << TIOCM_CTS << Handshake::DsrDtr << quint32(evDsr) << quint32(fDsrHold);
    QTest::newRow("CTS off does not hold under DSR/DTR")
        << (TIOCM_DSR | TIOCM_CTS) << TIOCM_DSR << Handshake::DsrDtr << quint32(evCts) << quint32(0);
    QTest::newRow("DSR off does not hold under XON/XOFF")
        << TIOCM_DSR << 0 << Handshake::XonXoff << quint32(evDsr) << quint32(0);
}

void TstSerialPort::lineChanges()
{
    QFETCH(int, before);
    QFETCH(int, after);
    QFETCH(Handshake, flow);
    QFETCH(quint32, events);
    QFETCH(quint32, holds);

    QCOMPARE(norvane::platform::lineEvents(before, after), events);
    QCOMPARE(norvane::platform::lineHolds(flow, after), holds);
}

// TIOCMIWAIT has no time-out: closing a port whose lines never change must
// not hang.
void TstSerialPort::modemWatchStopsAWaitThatNeverEnds()
{
    std::atomic<int> waits{0};
    std::atomic<int> changes{0};
    ModemWatch watch(
        [&] {
            // Three changes, then a wait that only a signal ends.
            if (++waits <= 3) {
                std::this_thread::sleep_for(2ms);
                return 0;
            }
            return ::pause();
        },
        [&] { ++changes; });
    QVERIFY(watch.start());
    QTRY_COMPARE(changes.load(), 3);
    QTRY_VERIFY(waits.load() >= 4);

    QElapsedTimer timer;
    timer.start();
    watch.stop();
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!watch.unsupported());
    QCOMPARE(changes.load(), 3);
}

void TstSerialPort::modemWatchFallsBackToPolling_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("error");

    QTest::newRow("driver refuses the wait") << -1 << EINVAL;
    QTest::newRow("driver returns at once every time") << 0 << 0;
}

void TstSerialPort::modemWatchFallsBackToPolling()
{
    QFETCH(int, answer);
    QFETCH(int, error);

    std::atomic<int> waits{0};
    std::atomic<int> changes{0};
    ModemWatch watch(
        [&] {
            ++waits;
            errno = error;
            return answer;
        },
        [&] { ++changes; });
    QVERIFY(watch.start());
    QTRY_VERIFY(watch.unsupported());
    watch.stop();
    // It gave up rather than spin; the last change call tells the reader.
    QVERIFY2(waits.load() <= 100, qPrintable(QString::number(waits.load())));
    QVERIFY(changes.load() >= 1);
}

void TstSerialPort::settingsReachTheDevice_data()
{
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<Handshake>("flow");
    QTest::addColumn<int>("refused");
    QTest::addColumn<quint32>("deviceBaud");
    QTest::addColumn<bool>("twoStopBits");
    QTest::addColumn<bool>("rtsCts");

    QTest::newRow("9600 8N1") << 9600u << 8 << 0 << 0 << Handshake::None << 0 << 9600u << false << false;
    QTest::newRow("115200, two stop bits")
        << 115200u << 8 << 2 << 0 << Handshake::None << 0 << 115200u << true << false;
    QTest::newRow("250000, a rate of its own")
        << 250000u << 8 << 0 << 0 << Handshake::None << 0 << 250000u << false << false;
    QTest::newRow("RTS/CTS in the kernel")
        << 19200u << 8 << 0 << 0 << Handshake::RtsCts << 0 << 19200u << false << true;
    QTest::newRow("XON/XOFF not in the kernel")
        << 9600u << 8 << 0 << 0 << Handshake::XonXoff << 0 << 9600u << false << false;
    QTest::newRow("DSR/DTR not in the kernel")
        << 9600u << 8 << 0 << 0 << Handshake::DsrDtr << 0 << 9600u << false << false;
    // Refused: the port opens all the same, with what the device has.
    QTest::newRow("1.5 stop bits") << 9600u << 8 << 1 << 0 << Handshake::None << 1 << 9600u << false << false;
    QTest::newRow("9 data bits") << 9600u << 9 << 0 << 0 << Handshake::None << 1 << 9600u << false << false;
    QTest::newRow("parity code 5") << 9600u << 8 << 0 << 5 << Handshake::None << 1 << 9600u << false << false;
    QTest::newRow("baud rate 0") << 0u << 8 << 2 << 0 << Handshake::None << 1 << 9600u << true << false;
    // A pseudo-terminal takes these without complaint and keeps 8N.
    QTest::newRow("7 data bits, even parity")
        << 9600u << 7 << 0 << 2 << Handshake::None << 2 << 9600u << false << false;
}

void TstSerialPort::settingsReachTheDevice()
{
    QFETCH(quint32, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(Handshake, flow);
    QFETCH(int, refused);
    QFETCH(quint32, deviceBaud);
    QFETCH(bool, twoStopBits);
    QFETCH(bool, rtsCts);

    Rig rig(baud, flow);
    rig.port.SetDataBits(quint8(dataBits));
    rig.port.SetStopBits(quint8(stopBits));
    rig.port.SetParityType(quint8(parity));
    QSignalSpy errors(&rig.port, &TSerialPortNG::ProcessError);
    rig.port.SetActive(true);

    QVERIFY(rig.port.Active());
    QCOMPARE(errorsAt(errors, QtSerialPortNG::PlaceSetting), refused);
    QCOMPARE(errors.count(), refused);
    const termios2 tio = deviceTermios(rig.pty);
    QCOMPARE(quint32(tio.c_ospeed), deviceBaud);
    QCOMPARE(bool(tio.c_cflag & CSTOPB), twoStopBits);
    QCOMPARE(bool(tio.c_cflag & CRTSCTS), rtsCts);
    // The kernel would swallow 17 and 19 and stop on them itself.
    QCOMPARE(tio.c_iflag & (IXON | IXOFF | IXANY), tcflag_t(0));
    QVERIFY(rig.port.DTRState());
    QVERIFY(rig.port.RTSState());
    QVERIFY(!rig.port.CTSState());
    QCOMPARE(rig.port.CommStateFlags(), 0u);
}

void TstSerialPort::openFailures_data()
{
    QTest::addColumn<QString>("commPort");

    QTest::newRow("a name that names no port") << QStringLiteral("LPT1");
    QTest::newRow("a device that does not exist") << QStringLiteral("COM2");
}

void TstSerialPort::openFailures()
{
    QFETCH(QString, commPort);

    Rig rig;
    rig.dir.write(QStringLiteral("norvane.ini"), "[ports]\nCOM2=/dev/norvane-no-such-tty\n");
    rig.port.SetCommPort(commPort);
    QSignalSpy errors(&rig.port, &TSerialPortNG::ProcessError);
    rig.port.SetActive(true);

    QVERIFY(!rig.port.Active());
    QCOMPARE(errorsAt(errors, QtSerialPortNG::PlaceOpen), 1);
    QVERIFY(!rig.port.DTRState());
    rig.port.SendString("G0 X0\n");
    QCOMPARE(errorsAt(errors, QtSerialPortNG::PlaceWrite), 1);
    QVERIFY(!rig.port.SendInProgress());
}

// Another station, in this process or another, must not open a port that is
// in use: two senders on one machine's line would mix their programs.
void TstSerialPort::secondOpenFails()
{
    Rig rig;
    rig.port.SetActive(true);
    QVERIFY(rig.port.Active());

    QtSerialPortNG second;
    second.SetCommPort(QStringLiteral("COM1"));
    QSignalSpy errors(&second, &TSerialPortNG::ProcessError);
    second.SetActive(true);
    QVERIFY(!second.Active());
    QCOMPARE(errorsAt(errors, QtSerialPortNG::PlaceOpen), 1);

    const auto tryInAnotherProcess = [] {
        QProcess other;
        other.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--try-open"), QStringLiteral("COM1")});
        return other.waitForFinished(20000) ? other.exitCode() : -1;
    };
    QCOMPARE(tryInAnotherProcess(), 1);

    // The first is untouched by the attempts.
    rig.port.SendString("%\n");
    QCOMPARE(rig.pty.readExactly(2, 5000), QByteArray("%\n"));

    rig.port.SetActive(false);
    QCOMPARE(tryInAnotherProcess(), 0);
    second.SetActive(true);
    QVERIFY(second.Active());
}

// A program that reads the device without a lock file (cat, a script) and
// comes after Norvane must not get in: it would take the machine's
// characters away. Root gets in anyway; the operators are not root.
void TstSerialPort::anotherUserCannotOpenWhileHeld()
{
    Rig rig;
    QCOMPARE(::chmod(QFile::encodeName(rig.pty.slavePath()).constData(), 0666), 0);
    const auto openAsAnotherUser = [&] {
        const norvane::test::ThreadUser other;
        return openError(rig.pty.slavePath());
    };
    QCOMPARE(openAsAnotherUser(), 0);

    rig.port.SetActive(true);
    QVERIFY(rig.port.Active());
    QCOMPARE(openAsAnotherUser(), EBUSY);

    rig.port.SetActive(false);
    QCOMPARE(openAsAnotherUser(), 0);
}

void TstSerialPort::openFailureReasonsAreGerman_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no such device") << "missing" << "Die Datei oder das Verzeichnis konnte nicht gefunden werden";
    QTest::newRow("no right to it") << "no rights" << "Zugriff verweigert";
    QTest::newRow("held by a program without a lock file") << "held" << "Das Gerät ist belegt";
    QTest::newRow("input/output error") << "locked pty" << "Ein-/Ausgabefehler";
}

// Whatever the station's locale, the reason on standard error is German.
void TstSerialPort::openFailureReasonsAreGerman()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const CLocale cLocale;
    Rig rig;
    openToOthers(rig.dir);
    QString device = rig.pty.slavePath();
    int holder = -1;
    int lockedMaster = -1;
    if (kind == QLatin1String("missing")) {
        device = QStringLiteral("/dev/norvane-no-such-tty");
    } else if (kind == QLatin1String("no rights")) {
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0), 0);
    } else if (kind == QLatin1String("held")) {
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0666), 0);
        holder = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::ioctl(holder, TIOCEXCL), 0);
    } else {
        // A pseudo-terminal whose master has not unlocked it.
        lockedMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(lockedMaster >= 0);
        device = QString::fromLocal8Bit(::ptsname(lockedMaster));
        QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0666), 0);
    }
    rig.dir.write(QStringLiteral("norvane.ini"), "[ports]\nCOM1=" + device.toLocal8Bit() + "\n");

    QSignalSpy errors(&rig.port, &TSerialPortNG::ProcessError);
    {
        // Root opens what nobody else may.
        const norvane::test::ThreadUser other;
        rig.port.SetActive(true);
    }
    if (holder >= 0)
        ::close(holder);
    if (lockedMaster >= 0)
        ::close(lockedMaster);
    QVERIFY(!rig.port.Active());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(2).toString(),
             QStringLiteral("COM1 (%1) lässt sich nicht öffnen: %2").arg(device, reason));
}

void TstSerialPort::lockFileSaysWhoseAndWhatToDo_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("expected");

    // A second Norvane of another operator has the port.
    QTest::newRow("held by a running program")
        << true
        << "COM1 (%1) ist von einem anderen Programm belegt: norvane (PID %2) des Benutzers %3 hält die Sperrdatei "
           "%4; die Schnittstelle wird frei, wenn es sie schließt oder endet";
    // A Norvane of another operator ended without removing its lock file;
    // only that operator or root may remove it.
    QTest::newRow("left behind by another user")
        << false
        << "COM1 (%1) ist gesperrt: Die Sperrdatei %4 des Benutzers %3 stammt von norvane (PID %2), das nicht mehr "
           "läuft; nur %3 oder root kann sie löschen: rm %4";
}

void TstSerialPort::lockFileSaysWhoseAndWhatToDo()
{
    QFETCH(bool, running);
    QFETCH(QString, expected);
    if (!running && ::geteuid() != 0)
        QSKIP("a lock file of the user's own that no process holds is taken over; another user needs root");

    Rig rig;
    openToOthers(rig.dir);
    const QString device = rig.pty.slavePath();
    QCOMPARE(::chmod(QFile::encodeName(device).constData(), 0666), 0);
    const QString lockFile = norvane::platform::PortLockFile(device);
    QVERIFY(!lockFile.isEmpty());
    QVERIFY(!QFile::exists(lockFile));
    // As QLockFile writes it. A process number above the system's largest
    // names none that runs.
    const qint64 pid = running ? ::getpid() : 2147483647;
    {
        QFile lock(lockFile);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(pid) + "\nnorvane\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const auto removeLock = qScopeGuard([&] { QFile::remove(lockFile); });
    const passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    const QString owner = QString::fromLocal8Bit(user->pw_name);

    QSignalSpy errors(&rig.port, &TSerialPortNG::ProcessError);
    {
        const norvane::test::ThreadUser other;
        rig.port.SetActive(true);
    }
    QVERIFY(!rig.port.Active());
    QCOMPARE(errors.count(), 1);
    const QString canonical = QFileInfo(lockFile).canonicalFilePath();
    QCOMPARE(errors.at(0).at(2).toString(),
             expected.arg(device).arg(pid).arg(owner, canonical));
    QVERIFY(QFile::exists(lockFile));
}

void TstSerialPort::qtSerialPortTextsAreGerman()
{
    const norvane::platform::QtGermanTexts texts;
    QCOMPARE(QCoreApplication::translate("QSerialPort", "Permission error while locking the device"),
             QStringLiteral("Fehlende Zugriffsberechtigung beim Sperren des Geräts"));
    QCOMPARE(QCoreApplication::translate("QSerialPort", "Device disappeared from the system"),
             QStringLiteral("Gerät wurde vom System entfernt"));
}

void TstSerialPort::bytesPassUnchanged_data()
{
    QTest::addColumn<Handshake>("flow");
    QTest::addColumn<bool>("heldAtEnd");

    QTest::newRow("no handshake") << Handshake::None << false;
    // 17 and 19 reach the program, where they may be the machine's start and
    // stop characters; 19 came last, so the writes are held.
    QTest::newRow("XON/XOFF: 17 and 19 kept") << Handshake::XonXoff << true;
    QTest::newRow("RTS/CTS") << Handshake::RtsCts << false;
    QTest::newRow("DSR/DTR") << Handshake::DsrDtr << false;
}

void TstSerialPort::bytesPassUnchanged()
{
    QFETCH(Handshake, flow);
    QFETCH(bool, heldAtEnd);

    Rig rig(115200, flow);
    rig.port.SetActive(true);
    QVERIFY(rig.port.Active());
    QSignalSpy finished(&rig.port, &TSerialPortNG::SendFinished);
    QSignalSpy txEmpty(&rig.port, &TSerialPortNG::TxQueueEmptyEvent);
    // More than the port's queue takes, so that it reports room again.
    const QByteArray all = allByteValues().repeated(QtSerialPortNG::QueueLimitAt(115200) / 256 + 1);

    rig.port.SendString(all);
    QVERIFY(rig.port.SendInProgress());
    QCOMPARE(rig.pty.readExactly(all.size(), 5000), all);
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(!rig.port.SendInProgress());
    QTRY_COMPARE(txEmpty.count(), 1);

    QStringList events;
    connect(&rig.port, &TSerialPortNG::RxClusterEvent, this, [&] { events << QStringLiteral("block"); });
    connect(&rig.port, &TSerialPortNG::RxCharEvent, this, [&] { events << QStringLiteral("char"); });
    connect(&rig.port, &TSerialPortNG::CommEvent, this,
            [&](quint32 bits) { events << QStringLiteral("comm %1").arg(bits); });
    QVERIFY(rig.pty.write(all));
    QByteArray received;
    int blocks = 0;
    QTRY_COMPARE((received += rig.takeBlocks(&blocks)).size(), all.size());
    QCOMPARE(received, all);
    // Each batch: its block, the character event, the general event last.
    QCOMPARE(events.size(), 3 * blocks);
    for (int i = 0; i < events.size(); i += 3) {
        QCOMPARE(events.at(i), QStringLiteral("block"));
        QCOMPARE(events.at(i + 1), QStringLiteral("char"));
        QCOMPARE(events.at(i + 2), QStringLiteral("comm %1").arg(norvane::platform::evRxChar));
    }
    QCOMPARE(bool(rig.port.CommStateFlags() & norvane::platform::fXoffHold), heldAtEnd);
}

void TstSerialPort::xoffHoldsTheWrite_data()
{
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<qsizetype>("size");

    QTest::newRow("9600") << 9600u << qsizetype(QtSerialPortNG::QueueLimitAt(9600) + 200);
    QTest::newRow("115200") << 115200u << qsizetype(QtSerialPortNG::QueueLimitAt(115200) + 200);
}

// The machine stops the station with XOFF when its buffer is nearly full.
// Once the port has seen the XOFF nothing more comes until the XON. How many
// characters arrive before that, on a wire that carries one a character time
// after the one before, is reported here and judged by the benchmark
// ("characters after XOFF"): on a busy machine both the port's thread and
// this one wake late.
void TstSerialPort::xoffHoldsTheWrite()
{
    QFETCH(quint32, baud);
    QFETCH(qsizetype, size);

    Rig rig(baud, Handshake::XonXoff);
    rig.port.SetActive(true);
    QVERIFY(rig.port.Active());
    QSignalSpy finished(&rig.port, &TSerialPortNG::SendFinished);
    QSignalSpy stat(&rig.port, &TSerialPortNG::CommStat);
    const QByteArray text = ncText(size);
    const auto charTime = std::chrono::nanoseconds(10'000'000'000LL / baud);

    const auto delayBefore = runQueueDelay();
    rig.port.SendString(text);
    QByteArray received;
    std::vector<Clock::time_point> arrivals;
    const auto take = [&](const QByteArray &bytes) {
        const auto now = Clock::now();
        for (char c : bytes) {
            received += c;
            arrivals.push_back(arrivals.empty() ? now : std::max(now, arrivals.back() + charTime));
        }
    };
    const qsizetype stopAt = 100;
    while (received.size() < stopAt) {
        const QByteArray bytes = rig.pty.read(5000);
        QVERIFY(!bytes.isEmpty());
        take(bytes);
    }
    std::this_thread::sleep_until(arrivals[stopAt - 1]);
    // What the port handed over meanwhile was on the wire before the XOFF.
    take(rig.pty.read(0));
    QVERIFY(rig.pty.write(QByteArray(1, TSerialPortNG::XOFF)));
    const auto xoffSent = Clock::now();
    const auto machineDelay = runQueueDelay() - delayBefore;

    const qsizetype beforeXoff = received.size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.port.CommStateFlags() & norvane::platform::fXoffHold, 30000);
    // What the port wrote before it saw the XOFF is all there is, for a
    // hundred characters' time and more.
    for (QByteArray bytes; !(bytes = rig.pty.read(0)).isEmpty();)
        take(bytes);
    const qsizetype held = received.size();
    const auto holdEnds
        = Clock::now() + std::max(200ms, std::chrono::duration_cast<std::chrono::milliseconds>(charTime * 100));
    while (Clock::now() < holdEnds)
        take(rig.pty.read(10));
    const auto overrun
        = std::count_if(arrivals.begin(), arrivals.end(), [&](auto t) { return t > xoffSent; });
    qInfo(
        "%lld characters after XOFF at %u baud, %lld of them written after it; the test waited %lld us for a "
        "processor",
        static_cast<long long>(overrun), baud, static_cast<long long>(received.size() - beforeXoff),
        static_cast<long long>(machineDelay.count() / 1000));
    if (overrun > 16 + machineDelay / charTime)
        qWarning("more than 16 characters after XOFF: %lld", static_cast<long long>(overrun));
    QCOMPARE(received.size(), held);
    QVERIFY(received.size() < size);
    QVERIFY(rig.port.SendInProgress());
    QVERIFY(rig.port.CommStateFlags() & norvane::platform::fXoffHold);
    QTRY_COMPARE(stat.count(), 1);
    QCOMPARE(finished.count(), 0);

    QVERIFY(rig.pty.write(QByteArray(1, TSerialPortNG::XON)));
    received += rig.pty.readExactly(size - received.size(), 10000);
    QCOMPARE(received, text);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(rig.port.CommStateFlags(), 0u);
    QTRY_COMPARE(stat.count(), 2);
    QCOMPARE(rig.takeBlocks(), QByteArray("\x13\x11"));
}

void TstSerialPort::writesKeepTheLineBusy_data()
{
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineSize");
    QTest::addColumn<int>("aheadChars");

    // At 9600 baud the characters still ahead at SendFinished are a dozen
    // milliseconds, which a busy test machine does not swallow; at 115200
    // they are one.
    QTest::newRow("9600") << 9600u << 60 << 24 << 4;
    QTest::newRow("115200") << 115200u << 300 << 40 << 0;
}

// The send loop hands over lines while the port has room and more when it
// reports room again: the port must take them no earlier than a few
// hundred characters ahead of the line and report room once for several
// lines, not once a line. How much of the line time that keeps busy is a
// benchmark's figure ("line time used"): on a busy machine the test's own
// thread wakes late.
void TstSerialPort::writesKeepTheLineBusy()
{
    QFETCH(quint32, baud);
    QFETCH(int, lines);
    QFETCH(int, lineSize);
    QFETCH(int, aheadChars);

    Rig rig(baud);
    rig.port.SetActive(true);
    QVERIFY(rig.port.Active());
    const QByteArray line = ncText(lineSize - 1) + '\n';
    int queued = 0;
    int rooms = 0;
    QElapsedTimer elapsed;
    qint64 doneNs = 0;
    qint64 emptyNs = 0;
    const auto fill = [&] {
        while (queued < lines && !rig.port.SendInProgress()) {
            rig.port.SendString(line);
            ++queued;
        }
        if (queued == lines && doneNs == 0)
            doneNs = elapsed.nsecsElapsed();
    };
    connect(&rig.port, &TSerialPortNG::SendFinished, this, [&] {
        ++rooms;
        fill();
    });
    connect(&rig.port, &TSerialPortNG::TxQueueEmptyEvent, this, [&] { emptyNs = elapsed.nsecsElapsed(); });

    elapsed.start();
    fill();
    QVERIFY(runUntil([&] { return doneNs > 0 && emptyNs >= doneNs; }, 10000));

    const qint64 charNs = 10'000'000'000LL / baud;
    const qint64 lineTimeNs = qint64(lines) * lineSize * charNs;
    const double share = double(lineTimeNs) / double(emptyNs);
    qInfo("line time used: %.1f %%, room reported %d times for %d lines", share * 100, rooms, lines);
    QVERIFY2(doneNs >= lineTimeNs - (QtSerialPortNG::QueueLimitAt(baud) + lineSize + 16) * charNs,
             qPrintable(QString::number(doneNs)));
    QVERIFY2(emptyNs >= lineTimeNs - charNs, qPrintable(QString::number(emptyNs)));
    QVERIFY2(rooms * 3 <= lines, qPrintable(QString::number(rooms)));
    // The last line was taken while it was still going out, not after.
    QVERIFY2(emptyNs - doneNs >= aheadChars * charNs, qPrintable(QString::number(emptyNs - doneNs)));
    QCOMPARE(rig.pty.readExactly(qsizetype(lines) * lineSize, 5000), line.repeated(lines));
}

// A stop ends the send after the line under way: the lines handed ahead
// that have not begun are dropped, the rest of the line under way and the
// pieces that continue it are not.
void TstSerialPort::pendingLinesAreDropped()
{
    Rig rig(9600, Handshake::XonXoff);
    rig.port.SetActive(true);
    const QByteArray first = ncText(40);
    const QByteArray piece = "X1Y2Z3";
    rig.port.SendString(first);
    QVERIFY(!rig.pty.read(5000).isEmpty());
    QVERIFY(rig.pty.write(QByteArray(1, TSerialPortNG::XOFF)));
    QTRY_VERIFY(rig.port.CommStateFlags() & norvane::platform::fXoffHold);
    QTRY_VERIFY(rig.port.NextClusterSize() >= 0);
    QCOMPARE(rig.takeBlocks(), QByteArray(1, TSerialPortNG::XOFF));
    rig.pty.readUntilQuiet(50, 1000);

    rig.port.SendString(piece, true);
    rig.port.SendString("Q2\n");
    rig.port.SendString("Q3\n");
    QCOMPARE(rig.port.DropPendingLines(), 2);
    QVERIFY(!rig.port.TxQueueEmpty());
    QVERIFY(rig.pty.write(QByteArray(1, TSerialPortNG::XON)));
    QTRY_VERIFY(rig.port.TxQueueEmpty());
    const QByteArray rest = rig.pty.readUntilQuiet(100, 5000);
    QVERIFY2(first.endsWith(rest.chopped(piece.size())) && rest.endsWith(piece), rest.constData());
    QCOMPARE(rig.port.DropPendingLines(), 0);
}

// A line handed ahead does not begin while a block the machine sent is on
// its way to the program, which may find a stop in it.
void TstSerialPort::noLineBeginsBeforeTheProgramSawWhatCame()
{
    Rig rig(115200);
    rig.port.SetActive(true);
    QVERIFY(rig.pty.write("\x14"));
    // The port's report waits in the queue: no event loop runs.
    QThread::msleep(50);
    rig.port.SendString("N1\n");
    QVERIFY(rig.pty.read(200).isEmpty());
    QTRY_VERIFY(rig.port.NextClusterSize() >= 0);
    QCOMPARE(rig.takeBlocks(), QByteArray("\x14"));
    QCOMPARE(rig.pty.readExactly(3, 5000), QByteArray("N1\n"));
}

void TstSerialPort::sendStringRefused()
{
    Rig rig(9600);
    QSignalSpy errors(&rig.port, &TSerialPortNG::ProcessError);
    QSignalSpy finished(&rig.port, &TSerialPortNG::SendFinished);

    // Closed: refused, nothing goes out.
    rig.port.SendString("N10 G0 X0\n");
    QCOMPARE(errorsAt(errors, QtSerialPortNG::PlaceWrite), 1);
    QVERIFY(!rig.port.SendInProgress());

    // Full: the second is refused, the first goes out whole and alone.
    rig.port.SetActive(true);
    const QByteArray first = ncText(QtSerialPortNG::QueueLimitAt(9600) + 100);
    rig.port.SendString(first);
    rig.port.SendString("M30\n");
    QCOMPARE(errorsAt(errors, QtSerialPortNG::PlaceWrite), 2);
    QVERIFY(rig.port.SendInProgress());
    QCOMPARE(rig.pty.readUntilQuiet(300, 5000), first);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(errors.count(), 2);

    // An empty write is no write.
    rig.port.SendString(QByteArray());
    QVERIFY(!rig.port.SendInProgress());
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
}

void TstSerialPort::closeDropsAPendingWrite()
{
    Rig rig(9600, Handshake::XonXoff);
    rig.port.SetActive(true);
    QSignalSpy finished(&rig.port, &TSerialPortNG::SendFinished);
    rig.port.SendString(ncText(500));
    QVERIFY(!rig.pty.read(5000).isEmpty());
    QVERIFY(rig.pty.write(QByteArray(1, TSerialPortNG::XOFF)));
    QTRY_VERIFY(rig.port.CommStateFlags() & norvane::platform::fXoffHold);

    // A write the machine holds does not hold up the close.
    QElapsedTimer timer;
    timer.start();
    rig.port.SetActive(false);
    QVERIFY(timer.elapsed() < 1000);
    QVERIFY(!rig.port.Active());
    QVERIFY(!rig.port.SendInProgress());
    QCOMPARE(rig.port.CommStateFlags(), 0u);
    rig.pty.readUntilQuiet(50, 1000);

    // Closing a closed port does nothing at all.
    QSignalSpy errors(&rig.port, &TSerialPortNG::ProcessError);
    rig.port.SetActive(false);
    QTest::qWait(50);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(rig.pty.read(50).isEmpty());

    // Opened again, the port starts afresh: nothing held, nothing left over.
    rig.port.SetActive(true);
    QVERIFY(rig.port.Active());
    QCOMPARE(rig.port.CommStateFlags(), 0u);
    rig.port.SendString("M30\n");
    QCOMPARE(rig.pty.readExactly(4, 5000), QByteArray("M30\n"));
    QTRY_VERIFY(rig.port.TxQueueEmpty());

    // Destroyed in the middle of a write.
    auto doomed = std::make_unique<QtSerialPortNG>();
    rig.port.SetActive(false);
    doomed->SetCommPort(QStringLiteral("COM1"));
    doomed->SetActive(true);
    QVERIFY(doomed->Active());
    doomed->SendString(ncText(500));
    QVERIFY(!rig.pty.read(5000).isEmpty());
    doomed.reset();
    rig.pty.readUntilQuiet(50, 1000);
    QVERIFY(rig.pty.read(100).isEmpty());
}

// An adapter pulled in the middle of a send: said once, closed, and nothing
// spins or hangs.
void TstSerialPort::farEndHangsUp()
{
    const CLocale cLocale;
    Rig rig(9600);
    rig.port.SetActive(true);
    QSignalSpy errors(&rig.port, &TSerialPortNG::ProcessError);
    QSignalSpy finished(&rig.port, &TSerialPortNG::SendFinished);
    rig.port.SendString(ncText(1000));
    QVERIFY(!rig.pty.read(5000).isEmpty());

    rig.pty.closeMaster();
    QTRY_VERIFY(!rig.port.Active());
    QTRY_COMPARE(errorsAt(errors, QtSerialPortNG::PlaceDevice), 1);
    QCOMPARE(errors.at(0).at(2).toString(),
             QStringLiteral("COM1 (%1): Verbindung zum Gerät verloren: Ein-/Ausgabefehler").arg(rig.pty.slavePath()));
    QVERIFY(!rig.port.SendInProgress());
    QTest::qWait(100);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(finished.count(), 0);

    rig.port.SetActive(false);
    rig.port.SendString("M30\n");
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errorsAt(errors, QtSerialPortNG::PlaceWrite), 1);
}

// "--try-open COMn": opens the port in a process of its own and answers by
// the exit code, 0 when it opened.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--try-open") == 0) {
        QtSerialPortNG port;
        port.SetCommPort(QString::fromLocal8Bit(argv[2]));
        port.SetActive(true);
        return port.Active() ? 0 : 1;
    }
    TstSerialPort test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_serialport.moc"
