// How a send ends on the real line: the send window on the real port
// against the simulated machine on a pseudo-terminal. A send is over when
// its last character has left the port, so that closing the window then
// loses nothing; a long line that keeps going out is never taken for a
// dead one.

#include "platform/appexec.h"
#include "platform/qtserialport.h"
#include "station/filelist.h"
#include "station/senden.h"
#include "support/recordingdialogs.h"
#include "support/simulatedmachine.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <csignal>

using namespace norvane;
using namespace norvane::station;

namespace {

const QString Cone = QStringLiteral(NORVANE_NC_SAMPLES "/cone.ngc");
const QString Daisy = QStringLiteral(NORVANE_NC_SAMPLES "/daisy.ngc");
const QString Chips = QStringLiteral(NORVANE_NC_SAMPLES "/3D_Chips.ngc");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stream of a program without lead-in or file start: an empty first
// line, each line with LF, then the file end.
QByteArray framed(const QByteArray &program, const QByteArray &fileEnd)
{
    QByteArray stream = "\n";
    for (QByteArray line : program.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        stream += line + '\n';
    }
    if (program.endsWith('\n'))
        stream.chop(1);
    return stream + fileEnd + '\n';
}

// What a machine that was told to stop holds: a prefix of the stream that
// ends at a line end, without the file end unless that had begun already.
void checkEndsAtALineEnd(const QByteArray &recorded, const QByteArray &stream, qsizetype fileEndLine,
                         bool fileEndBegun)
{
    QVERIFY(stream.startsWith(recorded));
    QVERIFY2(recorded.endsWith('\n'), recorded.right(60).constData());
    if (fileEndBegun)
        QCOMPARE(recorded.size(), stream.size());
    else
        QVERIFY2(recorded.size() <= stream.size() - fileEndLine,
                 qPrintable(QStringLiteral("%1 of %2").arg(recorded.size()).arg(stream.size())));
}

// The send window of the station on COM1, as the main window shows it.
struct Station
{
    StationState state;
    test::RecordingDialogs dialogs;
    QWidget mainWindow;
    platform::QtSerialPortNG sp;
    platform::TAppExec launcher;
    std::unique_ptr<TSForm> w;

    Station(const QString &outbox, quint8 flow, qint32 baud)
    {
        state.Suite.DirOutbox = outbox;
        TransferSettings &s = state.Settings;
        s.TxCOM = 1;
        s.TxBAUD = baud;
        s.TxDATA = 8;
        s.TxENDE = 10;
        s.TxFLUSS = flow;
        mainWindow.show();
        w = std::make_unique<TSForm>(state, &mainWindow, sp, launcher);
    }
    // Waits until the port has put count characters on the line.
    bool waitForTxCount(quint64 count)
    {
        QElapsedTimer waited;
        waited.start();
        while (sp.TxCount() < count && waited.elapsed() < 30000)
            QTest::qWait(1);
        return sp.TxCount() >= count;
    }
    void send(const QString &file)
    {
        w->show();
        QVERIFY(sp.Active());
        w->Sendedatei->setText(file);
        w->Starten->click();
    }
};

} // namespace

class TstSendEnding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::setApplicationTitle(QStringLiteral("Norvane")); }

    // The machine holds the station by XOFF in the middle of a long file
    // end: the window keeps its send until the end has left, whatever the
    // operator does, unless "Stoppen" gives the end up.
    void fileEndHeldByTheMachine_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("close box") << "close";
        QTest::newRow("Beenden as soon as it is enabled") << "Beenden";
        QTest::newRow("Stoppen waits for the end under way") << "Stoppen";
        QTest::newRow("Stoppen again later gives the end up") << "Stoppen twice";
    }
    void fileEndHeldByTheMachine()
    {
        QFETCH(QString, action);
        const QByteArray fileEnd(200, '%');
        const QByteArray stream = framed(readFile(Cone), fileEnd);

        test::SimulatedMachine machine;
        // The XOFF comes when all but 60 characters of the file end are in;
        // at real-time priority, so that a busy computer does not make it
        // come after them.
        QVERIFY(machine.start({"--baud", "9600", "--xoff-after", QString::number(stream.size() - 60),
                               "--xoff-hold", "1500", "--realtime"}));
        Station station(machine.dir.mkdir(QStringLiteral("ausgang/")), Flow::XonXoff, 9600);
        station.state.Settings.TxZDATEIENDE = '%';
        station.state.Settings.TxZADATEIENDE = quint8(fileEnd.size());
        TSForm &w = *station.w;
        station.send(Cone);
        QTRY_VERIFY_WITH_TIMEOUT(station.sp.CommStateFlags() & platform::fXoffHold, 5000);

        // Every line has been handed over; the file end waits at the port.
        QVERIFY2(w.Status->currentMessage().startsWith(SendLoop::RunningText), qPrintable(w.Status->currentMessage()));
        QVERIFY(w.Stoppen->isEnabled());
        QVERIFY(!w.Beenden->isEnabled());
        if (action == "close") {
            w.close();
            QTest::qWait(200);
            QVERIFY(w.isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 5000);
        } else if (action == "Beenden") {
            QTRY_VERIFY_WITH_TIMEOUT(w.Beenden->isEnabled(), 5000);
            w.Beenden->click();
            QVERIFY(!w.isVisible());
        } else if (action == "Stoppen") {
            w.Stoppen->click();
            QCOMPARE(w.Status->currentMessage(), SendLoop::EndingText);
            QVERIFY(w.Stoppen->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(w.Status->currentMessage(), SendLoop::EndedText, 5000);
            QVERIFY(w.Starten->isEnabled());
            QTRY_COMPARE_WITH_TIMEOUT(machine.recorded(), stream, 5000);
            QVERIFY(station.dialogs.shown.isEmpty());
            return;
        } else {
            w.Stoppen->click();
            QTest::qWait(QApplication::doubleClickInterval() + 100);
            QVERIFY(station.sp.CommStateFlags() & platform::fXoffHold);
            w.Stoppen->click();
            QCOMPARE(w.Status->currentMessage(), SendLoop::BrokenOffText);
            QCOMPARE(station.dialogs.shown.size(), 1);
            QVERIFY(station.dialogs.shown.first().contains(SendLoop::LineGivenUpText));
            QVERIFY(w.Starten->isEnabled());
            // After the machine's XON nothing more comes.
            QTest::qWait(2000);
            const QByteArray recorded = machine.recorded();
            QVERIFY2(recorded.size() < stream.size(), qPrintable(QString::number(recorded.size())));
            QVERIFY(stream.startsWith(recorded));
            return;
        }
        QVERIFY(!station.sp.Active());
        QTRY_COMPARE_WITH_TIMEOUT(machine.recorded().size(), stream.size(), 5000);
        QCOMPARE(machine.recorded(), stream);
        QVERIFY(station.dialogs.shown.isEmpty());
    }

    // The machine's stop character ends the send after the line under way,
    // though the port holds several lines ahead: those that have not begun
    // never reach the machine, and the last one it gets is whole.
    void stopCharacterEndsAfterTheLineUnderWay()
    {
        const QString arcspiral = QStringLiteral(NORVANE_NC_SAMPLES "/arcspiral.ngc");
        const QByteArray stream = framed(readFile(arcspiral), QByteArray());
        const int stopAfter = 3000;
        test::SimulatedMachine machine;
        // At real-time priority: a machine that wakes late on a busy computer
        // sends its stop late, and the station cannot stop before it has it.
        QVERIFY(machine.start({"--baud", "115200", "--stop-char", "20", "--stop-after", QString::number(stopAfter),
                               "--realtime"}));
        Station station(machine.dir.mkdir(QStringLiteral("ausgang/")), Flow::XonXoff, 115200);
        station.state.Settings.TxZSTOP = 20;
        station.send(arcspiral);
        QTRY_COMPARE_WITH_TIMEOUT(station.w->Status->currentMessage(), SendLoop::EndedText, 10000);
        QTest::qWait(100);
        const QByteArray recorded = machine.recorded();
        QVERIFY(stream.startsWith(recorded));
        QVERIFY(recorded.endsWith('\n'));
        // The stop travels while a line or two go out, no more.
        QVERIFY2(recorded.size() > stopAfter && recorded.size() < stopAfter + 200,
                 qPrintable(QString::number(recorded.size())));
        QVERIFY(station.dialogs.shown.isEmpty());
    }

    // Without a handshake a long line is judged by its progress, not by a
    // total time that an early timer or a port a little behind its rate
    // cannot meet: 40,000 characters at 115200 baud take three and a half
    // seconds in one write.
    void longLineIsNotBrokenOff()
    {
        test::SimulatedMachine machine;
        QVERIFY(machine.start({"--baud", "115200"}));
        QByteArray line;
        for (int n = 0; line.size() < 40000; ++n)
            line += "X" + QByteArray::number(n % 1000) + "Y0";
        const QString file = machine.dir.write(QStringLiteral("ausgang/lang.nc"), line + "\nM30\n");
        Station station(machine.dir.path(QStringLiteral("ausgang/")), Flow::None, 115200);
        station.send(file);
        QTRY_COMPARE_WITH_TIMEOUT(station.w->Status->currentMessage(), SendLoop::EndedText, 20000);
        QVERIFY(station.dialogs.shown.isEmpty());
        const QByteArray stream = "\n" + line + "\nM30\n";
        QTRY_COMPARE_WITH_TIMEOUT(machine.recorded().size(), stream.size(), 5000);
        QCOMPARE(machine.recorded(), stream);
    }

    // Wherever a stop comes, from the machine or by one press of
    // "Stoppen", the machine gets no line after the one under way and no
    // file end; also in the last stretch, where every line and the file end
    // have been handed to the port already. Positions count back from the
    // end of the stream; 10 lies inside the file end, which then goes out
    // whole.
    void aStopEndsAtALineEndWhereverItComes_data()
    {
        QTest::addColumn<bool>("byTheMachine");
        QTest::addColumn<int>("back");
        for (const bool machine : {true, false}) {
            for (const int back : {2000, 700, 400, 150, 60, 10}) {
                QTest::addRow("%s, %d before the end", machine ? "stop character" : "Stoppen", back)
                    << machine << back;
            }
        }
    }
    void aStopEndsAtALineEndWhereverItComes()
    {
        QFETCH(bool, byTheMachine);
        QFETCH(int, back);
        const QByteArray fileEnd(20, '%');
        const QByteArray stream = framed(readFile(Daisy), fileEnd);
        const qsizetype fileEndLine = fileEnd.size() + 1;
        const int at = int(stream.size()) - back;

        test::SimulatedMachine machine;
        QStringList line{"--baud", "38400"};
        if (byTheMachine)
            line << "--stop-char" << "20" << "--stop-after" << QString::number(at);
        QVERIFY(machine.start(line));
        Station station(machine.dir.mkdir(QStringLiteral("ausgang/")), Flow::None, 38400);
        station.state.Settings.TxZSTOP = 20;
        station.state.Settings.TxZDATEIENDE = '%';
        station.state.Settings.TxZADATEIENDE = quint8(fileEnd.size());
        TSForm &w = *station.w;
        station.send(Daisy);
        if (!byTheMachine) {
            QVERIFY(station.waitForTxCount(quint64(at)));
            if (w.Stoppen->isEnabled()) {
                w.Stoppen->click();
                if (back >= fileEndLine)
                    QCOMPARE(w.Status->currentMessage(), SendLoop::EndingText);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.Status->currentMessage(), SendLoop::EndedText, 15000);
        QVERIFY(w.Starten->isEnabled());
        QTest::qWait(200);
        checkEndsAtALineEnd(machine.recorded(), stream, fileEndLine, back < fileEndLine);
        QVERIFY(station.dialogs.shown.isEmpty());
    }

    // The second press of a double click is no press of its own: the send
    // still ends after the line under way.
    void aDoubleClickOnStoppenIsOnePress()
    {
        test::SimulatedMachine machine;
        QVERIFY(machine.start({"--baud", "2400"}));
        Station station(machine.dir.mkdir(QStringLiteral("ausgang/")), Flow::None, 2400);
        station.state.Settings.TxZDATEIENDE = '%';
        station.state.Settings.TxZADATEIENDE = 1;
        const QByteArray stream = framed(readFile(Cone), "%");
        TSForm &w = *station.w;
        station.send(Cone);
        QVERIFY(station.waitForTxCount(200));
        QSignalSpy clicks(w.Stoppen, &QPushButton::clicked);
        // As the window system delivers it: press, release, press, release.
        QTest::mouseDClick(w.windowHandle(), Qt::LeftButton, {},
                           w.Stoppen->mapTo(&w, w.Stoppen->rect().center()));
        QCOMPARE(clicks.size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(w.Status->currentMessage(), SendLoop::EndedText, 5000);
        QTest::qWait(200);
        checkEndsAtALineEnd(machine.recorded(), stream, 2, false);
        QVERIFY(station.dialogs.shown.isEmpty());
    }

    // A file written to while it goes out breaks the send off once the
    // line under way has left; the lines handed ahead never follow.
    void aBreakOffSendsNothingMore()
    {
        test::SimulatedMachine machine;
        QVERIFY(machine.start({"--baud", "19200"}));
        const QString file = machine.dir.write(QStringLiteral("ausgang/daisy.ngc"), readFile(Daisy));
        const QByteArray stream = framed(readFile(Daisy), QByteArray());
        Station station(machine.dir.path(QStringLiteral("ausgang/")), Flow::None, 19200);
        TSForm &w = *station.w;
        station.send(file);
        QTRY_VERIFY(w.Status->currentMessage().startsWith(SendLoop::RunningText));
        QFile changed(file);
        QVERIFY(changed.open(QIODevice::Append));
        changed.write("M30\n");
        changed.close();

        QTRY_COMPARE_WITH_TIMEOUT(w.Status->currentMessage(), SendLoop::BrokenOffText, 15000);
        const quint64 handed = station.sp.TxCount();
        QCOMPARE(station.dialogs.shown.size(), 1);
        QVERIFY(station.dialogs.shown.first().contains(NcLineReader::FileChangedText));
        QTest::qWait(1000);
        const QByteArray recorded = machine.recorded();
        QVERIFY(stream.startsWith(recorded));
        QVERIFY(recorded.endsWith('\n'));
        QVERIFY2(quint64(recorded.size()) <= handed,
                 qPrintable(QStringLiteral("%1 after %2").arg(recorded.size()).arg(handed)));
        QVERIFY(recorded.size() < stream.size() - 500);
    }

    // With XON/XOFF and no XOFF in force, a line that takes no more
    // characters is a dead one, as without a handshake.
    void aDeadLineIsNoticedUnderXonXoff()
    {
        test::SimulatedMachine machine;
        QVERIFY(machine.start({"--baud", "1000000"}));
        Station station(machine.dir.mkdir(QStringLiteral("ausgang/")), Flow::XonXoff, 1000000);
        TSForm &w = *station.w;
        station.send(Chips);
        QTRY_VERIFY(w.Status->currentMessage().startsWith(SendLoop::RunningText));
        // The machine stops reading: the line fills up and stands still.
        const auto pid = pid_t(machine.process.processId());
        ::kill(pid, SIGSTOP);
        QTRY_COMPARE_WITH_TIMEOUT(w.Status->currentMessage(), SendLoop::BrokenOffText, 20000);
        ::kill(pid, SIGCONT);
        QVERIFY(!(station.sp.CommStateFlags() & platform::fXoffHold));
        QCOMPARE(station.dialogs.shown.size(), 1);
        QVERIFY(station.dialogs.shown.first().contains(QStringLiteral("kein Zeichen")));
    }
};

QTEST_MAIN(TstSendEnding)
#include "tst_sendending.moc"
