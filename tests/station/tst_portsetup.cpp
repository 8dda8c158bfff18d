/*
 * Tests OpenTransferPort and ChannelSelection against a fake serial port and, in one case, against
 * the Qt-based port with a scratch station directory. Each test opens a port through
 * OpenTransferPort with a port type and a PortLine. It then checks the returned PortOpening, the
 * dialogs recorded by RecordingDialogs and the ordered action log the fake keeps. The pulse tests
 * open with type 1 and build a ChannelSelection on that port. They call Select and wait until both
 * of its timers have stopped before reading the log.
 */
#include "platform/error.h"
#include "platform/qtserialport.h"
#include "platform/runerrors.h"
#include "station/portsetup.h"
#include "support/fakeserialport.h"
#include "support/envguard.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QTimer>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;
using norvane::test::FakeSerialPort;

namespace {

// Default line for most tests: COM 3, 4800 baud, 7 data bits, two stop bits, even parity and
// XON/XOFF, which portTypes expects the fake to report as "COM3 4800 7 stop2 parity2 flow1".
PortLine line(qint32 baud = 4800, qint32 data = 7)
{
    return {3, baud, data, StopBits::Two, Parity::Even, Flow::XonXoff};
}

// Runs f and returns the text of an Error it throws, or an empty string when f returns normally;
// any other exception type passes on to the test framework.
QString errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TstPortSetUp : public QObject
{
    Q_OBJECT

private slots:
    // Type 2 shows its message and returns NoPort without an open action; type 5 returns NoPort
    // with neither a dialog nor an action.
    void portTypes_data()
    {
        QTest::addColumn<int>("portType");
        QTest::addColumn<bool>("openable");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("actions");
        QTest::newRow("plain port") << 0 << true << int(PortOpening::Opened) << QStringList() << QStringList{"open"};
        QTest::newRow("port switch") << 1 << true << int(PortOpening::Opened) << QStringList() << QStringList{"open"};
        QTest::newRow("port that does not open")
            << 0 << false << int(PortOpening::NotOpened)
            << QStringList{"error: Achtung, keine Verbindung möglich!"} << QStringList();
        QTest::newRow("multiport type B") << 2 << true << int(PortOpening::NoPort)
                                          << QStringList{"message: Multiport Typ B noch nicht unterstützt!"}
                                          << QStringList();
        QTest::newRow("unknown type") << 5 << true << int(PortOpening::NoPort) << QStringList() << QStringList();
    }
    void portTypes()
    {
        QFETCH(int, portType);
        QFETCH(bool, openable);
        QFETCH(int, outcome);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, actions);
        test::RecordingDialogs dialogs;
        FakeSerialPort port;
        port.openable = openable;
        // The result is compared as int because the data table stores PortOpening values that way.
        QCOMPARE(int(OpenTransferPort(port, portType, line())), outcome);
        QCOMPARE(dialogs.shown, shown);
        QCOMPARE(port.actions(), actions);
        // Only an opened port is checked for the settings it was opened with and for RTS and DTR
        // both raised.
        if (outcome == int(PortOpening::Opened)) {
            QCOMPARE(port.openedWith, QStringLiteral("COM3 4800 7 stop2 parity2 flow1"));
            QVERIFY(port.RTSState() && port.DTRState());
        }
    }

    void lineValuesOutOfRange_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("data");
        QTest::addColumn<bool>("rangeError");
        // Negative baud rates, negative data bits and data bits above 255 must raise the range
        // error and leave the port inactive; 9 data bits and baud 0 pass through to the port.
        QTest::newRow("negative baud rate") << -9600 << 8 << true;
        QTest::newRow("negative data bits") << 9600 << -1 << true;
        QTest::newRow("data bits above a byte") << 9600 << 256 << true;
        // The device may refuse nine data bits; that is the port's to report.
        QTest::newRow("nine data bits") << 9600 << 9 << false;
        QTest::newRow("baud rate 0") << 0 << 8 << false;
    }
    void lineValuesOutOfRange()
    {
        QFETCH(int, baud);
        QFETCH(int, data);
        QFETCH(bool, rangeError);
        test::RecordingDialogs dialogs;
        FakeSerialPort port;
        // Port type 0 is the plain port; a range error comes back as its text through errorOf, and
        // no dialog may be recorded for it.
        const QString error = errorOf([&] { OpenTransferPort(port, 0, line(baud, data)); });
        QCOMPARE(error, rangeError ? platform::RangeErrorText : QString());
        // The port ends up active exactly when no range error was raised.
        QCOMPARE(port.Active(), !rangeError);
        QCOMPARE(dialogs.shown, QStringList());
    }

    // The operator's box says only that there is no connection; the device
    // and the system's reason go to standard error for whoever sets the
    // station up. A name that maps to no device says so.
    void portThatDoesNotOpenSaysWhy_data()
    {
        // com goes into the PortLine; reason is a regular expression for the expected warning, in
        // which %1 stands for the scratch directory path.
        QTest::addColumn<int>("com");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing device")
            << 3 << "^COM3 \\(%1fehlt\\) .*: Die Datei oder das Verzeichnis konnte nicht gefunden werden$";
        // With com -1 the name is COM-1, which norvane.ini has no entry for.
        QTest::newRow("no device for the name") << -1 << "^.COM-1. ist keiner Schnittstelle zugeordnet$";
    }
    void portThatDoesNotOpenSaysWhy()
    {
        QFETCH(int, com);
        QFETCH(QString, reason);
        test::ScratchDir dir;
        // NORVANE_DIR points at the scratch directory, so the norvane.ini written there maps COM3
        // to a path that is never created.
        const test::EnvGuard programDir("NORVANE_DIR", dir.path().toLocal8Bit());
        dir.write("norvane.ini", "[ports]\nCOM3=" + dir.path("fehlt").toLocal8Bit() + "\n");
        test::RecordingDialogs dialogs;
        platform::QtSerialPortNG port;
        PortLine l = line();
        l.com = com;
        // ignoreMessage makes the test fail unless this warning is printed; the path is escaped so
        // that its characters match literally inside the pattern.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(reason.replace(QStringLiteral("%1"), QRegularExpression::escape(dir.path()))));
        QCOMPARE(int(OpenTransferPort(port, 0, l)), int(PortOpening::NotOpened));
        QCOMPARE(dialogs.shown, QStringList{"error: Achtung, keine Verbindung möglich!"});
    }

    void portNumberInTheName()
    {
        FakeSerialPort port;
        PortLine l = line();
        l.com = -1;
        OpenTransferPort(port, 0, l);
        // The name is built from com as it stands, so -1 gives "COM-1".
        QCOMPARE(port.CommPort(), QStringLiteral("COM-1"));
    }

    void pulseTrain_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("counter");  // after the selection starts
        QTest::addColumn<int>("pulses");
        QTest::addColumn<int>("counterAfter");
        // For 3 the count reads 4 right after Select, one more than the pulses sent, and 0 reads
        // 1; "$2" is read as hex and behaves like "2"; for -2 it reads -1, no pulse is sent and
        // the count ends at -2.
        QTest::newRow("3") << "3" << 4 << 3 << 0;
        QTest::newRow("2") << "2" << 3 << 2 << 0;
        QTest::newRow("hex 2") << "$2" << 3 << 2 << 0;
        QTest::newRow("0") << "0" << 1 << 0 << 0;
        QTest::newRow("-2") << "-2" << -1 << 0 << -2;
    }
    void pulseTrain()
    {
        QFETCH(QString, number);
        QFETCH(int, counter);
        QFETCH(int, pulses);
        QFETCH(int, counterAfter);
        FakeSerialPort port;
        OpenTransferPort(port, 1, line());
        ChannelSelection channel(port);
        channel.Select(number);
        QCOMPARE(channel.PulseCount(), counter);
        // QTRY_VERIFY keeps the event loop running until both timers have stopped, which is when
        // the train has ended.
        QTRY_VERIFY(!channel.Einschalten->isActive() && !channel.Ausschalten->isActive());

        // DTR steps at once; then, a tick each, RTS stays on for one more
        // tick and goes low once per pulse.
        QStringList expected{"open", "RTS on", "DTR off", "DTR on", "RTS on"};
        // Each pulse adds one "RTS off" and one "RTS on"; with 3 pulses the log holds 5 + 6 = 11
        // entries.
        for (int i = 0; i < pulses; ++i)
            expected << "RTS off" << "RTS on";
        QCOMPARE(port.actions(), expected);
        QVERIFY(port.RTSState());
        // From index 4 on the entries come from timer ticks; each one from index 5 on must be at
        // least 1 ms after the one before it.
        for (qsizetype i = 5; i < port.log.size(); ++i)
            QVERIFY2(port.log[i].ms - port.log[i - 1].ms >= 1, "a phase shorter than one tick");
        QCOMPARE(channel.PulseCount(), counterAfter);
    }

    void badMachineNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("error");
        // Empty text, letters and a trailing blank are rejected with the conversion text; the
        // largest qint32 value is rejected with the overflow text.
        QTest::newRow("empty") << "" << "'' ist kein gültiger Integerwert";
        QTest::newRow("A3") << "A3" << "'A3' ist kein gültiger Integerwert";
        QTest::newRow("trailing blank") << "3 " << "'3 ' ist kein gültiger Integerwert";
        QTest::newRow("largest number") << "2147483647" << "Integerüberlauf";
    }
    void badMachineNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, error);
        FakeSerialPort port;
        OpenTransferPort(port, 1, line());
        ChannelSelection channel(port);
        QCOMPARE(errorOf([&] { channel.Select(number); }), error);
        // Waits 10 ms so that a pulse tick would have had time to run before the log is read.
        QTest::qWait(10);
        // A failed Select still leaves the DTR step in the log, but no RTS entry after it.
        QCOMPARE(port.actions(), (QStringList{"open", "RTS on", "DTR off", "DTR on"}));
        QVERIFY(!channel.Einschalten->isActive());
        QVERIFY(port.RTSState() && port.DTRState());
    }

    void closingDuringTheTrain()
    {
        FakeSerialPort port;
        OpenTransferPort(port, 1, line());
        ChannelSelection channel(port);
        channel.Select(QStringLiteral("5"));
        // Deactivating the port in the middle of a five-pulse train; the log must end with
        // "close", so no pulse action is logged after it.
        port.SetActive(false);
        QTRY_VERIFY(!channel.Einschalten->isActive() && !channel.Ausschalten->isActive());
        QCOMPARE(port.actions().last(), QStringLiteral("close"));
        QCOMPARE(channel.PulseCount(), 0);  // the train ran to its end on a closed port

        // A new showing starts a new train from the new number.
        OpenTransferPort(port, 1, line());
        channel.Select(QStringLiteral("1"));
        QTRY_VERIFY(!channel.Einschalten->isActive() && !channel.Ausschalten->isActive());
        // Only the actions since the last "open" are compared, and "1" must give exactly one pulse
        // after the DTR step.
        QCOMPARE(port.actions().mid(port.actions().lastIndexOf("open")),
                 (QStringList{"open", "RTS on", "DTR off", "DTR on", "RTS on", "RTS off", "RTS on"}));
    }
};

QTEST_MAIN(TstPortSetUp)
#include "tst_portsetup.moc"
