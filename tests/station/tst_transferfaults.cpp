// What the transfer windows do when things go wrong under them: the machine
// vanishes in the middle of a send or a reception (the real port on a
// pseudo-terminal whose simulated machine is killed), and the folder that a
// received program goes to is read-only. Each time the operator must learn
// of it, get the window back and lose nothing that was there.

#include "platform/appexec.h"
#include "platform/qtserialport.h"
#include "station/empfang.h"
#include "station/filelist.h"
#include "station/rxeditor.h"
#include "station/senden.h"
#include "support/envguard.h"
#include "support/fakeserialport.h"
#include "support/filerights.h"
#include "support/framedreception.h"
#include "support/modal.h"
#include "support/pty.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"
#include "support/simulatedmachine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <unistd.h>

using namespace norvane;
using namespace norvane::station;
using platform::TSerialPortNG;

namespace {

const QString Arcspiral = QStringLiteral(NORVANE_NC_SAMPLES "/arcspiral.ngc");
const QString G76 = QStringLiteral(NORVANE_NC_SAMPLES "/g76.ngc");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first count lines of a program as the receive window keeps them.
QByteArray receivedLines(const QByteArray &program, int count)
{
    QByteArray text;
    const QList<QByteArray> lines = program.split('\n');
    for (int i = 0; i < count; ++i)
        text += lines.value(i) + "\r\n";
    return text;
}

// The simulated machine on COM1 at 9600 baud. The test kills it.
struct Machine : test::SimulatedMachine
{
    bool start(const QStringList &args) { return SimulatedMachine::start(QStringList{"--baud", "9600"} + args); }
};

// The receive window of the station on COM1, for a machine that frames its
// programs by DC2 and DC4 at 9600 baud.
struct ReceiveStation
{
    StationState state;
    test::RecordingDialogs dialogs;
    QWidget mainWindow;
    platform::QtSerialPortNG ep;
    TEForm form{state, &mainWindow, ep};

    explicit ReceiveStation(const QString &inbox)
    {
        state.Suite.DirInbox = inbox;
        test::receiveFramedByDc2Dc4(state.Settings, 9600);
        state.Settings.mESUFFIX = QStringLiteral("nc");
    }
};

// The operator types a name into the save dialog. The dialog's question
// before it replaces a file is switched off here; the receive window's own
// tests answer it.
void saveAs(const QString &name)
{
    test::whenModalShown<QFileDialog>([name](QFileDialog *dialog) {
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

constexpr QFileDevice::Permissions ReadOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner
    | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions WritableFolder = ReadOnlyFolder | QFileDevice::WriteOwner;

} // namespace

class TstTransferFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { platform::setApplicationTitle(QStringLiteral("Norvane")); }

    // Killed while the station writes; while its XOFF holds the station's
    // write, which waits without a time-out under the handshake; or before
    // its start character, with nothing written yet.
    void sendWindowLosesTheMachine_data()
    {
        QTest::addColumn<int>("flow");
        QTest::addColumn<int>("startCharacter");
        QTest::addColumn<QStringList>("machineArgs");
        QTest::addColumn<QString>("killedWhen");  // "sending", "held" or "waiting"
        QTest::newRow("no handshake, sending") << int(Flow::None) << 0 << QStringList() << "sending";
        QTest::newRow("XON/XOFF, sending") << int(Flow::XonXoff) << 0 << QStringList() << "sending";
        QTest::newRow("XON/XOFF, held by the machine")
            << int(Flow::XonXoff) << 0 << QStringList{"--xoff-after", "300", "--xoff-hold", "600000"} << "held";
        QTest::newRow("waiting for the start character") << int(Flow::None) << 18 << QStringList() << "waiting";
    }
    void sendWindowLosesTheMachine()
    {
        QFETCH(int, flow);
        QFETCH(int, startCharacter);
        QFETCH(QStringList, machineArgs);
        QFETCH(QString, killedWhen);

        Machine machine;
        QVERIFY(machine.start(machineArgs));
        StationState state;
        state.Suite.DirOutbox = machine.dir.mkdir(QStringLiteral("ausgang/"));
        TransferSettings &s = state.Settings;
        s.TxCOM = 1;
        s.TxBAUD = 9600;
        s.TxDATA = 8;
        s.TxENDE = 10;
        s.TxFLUSS = quint8(flow);
        s.TxZSTART = quint8(startCharacter);
        test::RecordingDialogs dialogs;
        QWidget mainWindow;
        mainWindow.show();
        platform::QtSerialPortNG sp;
        platform::TAppExec launcher;
        TSForm w(state, &mainWindow, sp, launcher);
        w.show();
        QVERIFY(sp.Active());

        w.Sendedatei->setText(Arcspiral);
        w.Starten->click();
        const auto linesSent = [&w] {
            const QString status = w.Status->currentMessage();
            return status.startsWith(SendLoop::RunningText) ? status.mid(SendLoop::RunningText.size()).toInt() : 0;
        };
        if (killedWhen == "held")
            QTRY_VERIFY(sp.CommStateFlags() & platform::fXoffHold);
        else if (killedWhen == "sending")
            QTRY_VERIFY(linesSent() >= 10);
        else
            QCOMPARE(w.Status->currentMessage(), QStringLiteral("Übertragung bereit"));
        machine.kill();

        QTRY_COMPARE(w.Status->currentMessage(), SendLoop::BrokenOffText);
        QCOMPARE(dialogs.shown.size(), 1);
        const QString message = dialogs.shown.first();
        QVERIFY2(message.startsWith("message: " + SendLoop::BrokenOffText + "\nCOM1 (")
                     && message.contains("Verbindung zum Gerät verloren")
                     && message.endsWith("\nDie Datei wurde nicht vollständig gesendet."),
                 qPrintable(message));
        QVERIFY(w.Starten->isEnabled());
        QVERIFY(!w.Stoppen->isEnabled());
        QVERIFY(w.Beenden->isEnabled());
        QVERIFY(w.MFileExplorer->isEnabled());
        QVERIFY(!sp.Active());

        // The port is gone: another start says so instead of sending into nothing.
        w.Starten->click();
        QCOMPARE(dialogs.shown.value(1), "message: " + SendLoop::NoConnectionText);
        QVERIFY(w.Starten->isEnabled());
        w.Beenden->click();
        QVERIFY(!w.isVisible());
        QVERIFY(mainWindow.isVisible());
        QCOMPARE(dialogs.shown.size(), 2);
    }

    // The send loop's next write may come after the device went and before
    // the port's report of it got through: the write must name the loss,
    // not a port that was never opened, and the report comes once.
    void writeAfterTheDeviceWent()
    {
        Machine machine;
        QVERIFY(machine.start({}));
        platform::QtSerialPortNG port;
        port.SetCommPort(QStringLiteral("COM1"));
        port.SetActive(true);
        QVERIFY(port.Active());
        QSignalSpy errors(&port, &TSerialPortNG::ProcessError);
        machine.kill();
        // Without an event loop: the report waits in the queue.
        QDeadlineTimer deadline(5000);
        while (port.Active() && !deadline.hasExpired())
            QThread::msleep(1);
        QVERIFY(!port.Active());

        port.SendString("N10\n");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().at(0).toUInt(), quint32(TSerialPortNG::PlaceDevice));
        QVERIFY2(errors.first().at(2).toString().contains("Verbindung zum Gerät verloren"),
                 qPrintable(errors.first().at(2).toString()));
        QTest::qWait(50);
        QCOMPARE(errors.size(), 1);
    }

    // The lines that arrived before the machine went stay in the editor and
    // can be saved.
    void receiveWindowLosesTheMachine()
    {
        Machine machine;
        QVERIFY(machine.start({"--send", Arcspiral, "--send-start", "18", "--send-stop", "20", "--line-end", "10",
                               "--send-delay", "50"}));
        ReceiveStation station(machine.dir.mkdir(QStringLiteral("eingang/")));
        TEForm &form = station.form;
        const QStringList &shown = station.dialogs.shown;
        form.show();
        QCOMPARE(form.Status->currentMessage(), QStringLiteral("Com-Port geöffnet"));

        QTRY_VERIFY(form.Rx().RxLineCount() >= 10);
        machine.kill();

        QTRY_COMPARE(shown.size(), 1);
        const QString message = shown.first();
        QVERIFY2(message.startsWith("message: " + SendLoop::BrokenOffText + "\nCOM1 (")
                     && message.contains("Verbindung zum Gerät verloren"),
                 qPrintable(message));
        const int count = form.Rx().RxLineCount();
        QCOMPARE(form.Status->currentMessage(),
                 QStringLiteral("Übertragung abgebrochen! Zeilen: %1 - Com-Port geschlossen").arg(count));
        QString buttons;
        for (const QPushButton *b : {form.Starten, form.Stoppen, form.Speichern, form.Ostrimel, form.Beenden})
            buttons += b->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        QCOMPARE(buttons, QStringLiteral("+-+++"));
        // The complete lines, then the start of the next one where the
        // machine went in the middle of it.
        const QByteArray program = readFile(Arcspiral);
        const QByteArray text = form.Empfangsbuffer->Text();
        QVERIFY(text.startsWith(receivedLines(program, count)));
        const QByteArray partial = text.mid(receivedLines(program, count).size());
        if (!partial.isEmpty()) {
            QVERIFY2(partial.endsWith("\r\n") && program.split('\n').value(count).startsWith(partial.chopped(2)),
                     partial.constData());
        }
        QVERIFY(form.Rx().RxLine().isEmpty());
        QVERIFY(!form.Rx().RxSaved());

        saveAs(QStringLiteral("teil"));
        form.Speichern->click();
        QCOMPARE(readFile(station.state.Suite.DirInbox + "teil.nc"), text);
        QVERIFY(form.Rx().RxSaved());
        form.Beenden->click();
        QVERIFY(!form.isVisible());
        QCOMPARE(shown.size(), 1);
    }

    // The machine's adapter is pulled while the window waits and plugged in
    // again: "Starten" refuses while it is away, and receives once it is back.
    void receiveWindowAfterAReplug()
    {
        Machine machine;
        QVERIFY(machine.start({}));
        ReceiveStation station(machine.dir.mkdir(QStringLiteral("eingang/")));
        TEForm &form = station.form;
        const QStringList &shown = station.dialogs.shown;
        form.show();
        QCOMPARE(form.Status->currentMessage(), QStringLiteral("Com-Port geöffnet"));

        machine.kill();
        QTRY_COMPARE(form.Status->currentMessage(), QStringLiteral("Com-Port geschlossen"));
        QCOMPARE(shown.size(), 1);
        form.Starten->click();
        QCOMPARE(shown.last(), QStringLiteral("error: Achtung, keine Verbindung möglich!"));
        QVERIFY(!form.Rx().RxReceiving());
        QVERIFY(form.Starten->isEnabled());

        QVERIFY(machine.start({"--send", G76, "--send-start", "18", "--send-stop", "20", "--line-end", "10",
                               "--send-delay", "200"}));
        form.Starten->click();
        QVERIFY(station.ep.Active());
        QCOMPARE(form.Status->currentMessage(), QStringLiteral("Warte ..."));
        const QByteArray program = readFile(G76);
        const int lines = int(program.count('\n'));
        QTRY_COMPARE_WITH_TIMEOUT(form.Status->currentMessage(),
                                  QStringLiteral("Übertragung beendet! Zeilen: %1").arg(lines), 20000);
        // "Starten" began the reception, so the machine's start character is data.
        QCOMPARE(form.Empfangsbuffer->Text(), "\x12" + receivedLines(program, lines) + "\r\n");
    }

    // The line goes in the middle of a line: the part that came is the last
    // line of the buffer and of the saved file, uncounted.
    void receiveWindowKeepsThePartialLine()
    {
        test::ScratchDir dir;
        test::Pty machine;
        dir.write(QStringLiteral("norvane.ini"), "[ports]\nCOM1=" + machine.slavePath().toLocal8Bit() + "\n");
        test::EnvGuard programDir("NORVANE_DIR", dir.path().toLocal8Bit());
        ReceiveStation station(dir.mkdir(QStringLiteral("eingang/")));
        TEForm &form = station.form;
        form.show();
        QVERIFY(station.ep.Active());

        QVERIFY(machine.write("\x12N1\nN2\nN3 PART"));
        QTRY_COMPARE(form.Rx().RxLine(), QByteArray("N3 PART"));
        machine.closeMaster();

        QTRY_COMPARE(form.Status->currentMessage(), QStringLiteral("Übertragung abgebrochen! Zeilen: 2 - Com-Port geschlossen"));
        QCOMPARE(station.dialogs.shown.size(), 1);
        const QByteArray text = "N1\r\nN2\r\nN3 PART\r\n";
        QCOMPARE(form.Empfangsbuffer->Text(), text);
        QVERIFY(form.Speichern->isEnabled());
        saveAs(QStringLiteral("teil"));
        form.Speichern->click();
        QCOMPARE(readFile(station.state.Suite.DirInbox + "teil.nc"), text);
        form.Beenden->click();
        QVERIFY(!form.isVisible());
    }

    // The chosen folder, or the program folder of "Kiro.tmp", is read-only:
    // the file-creation error, the earlier file as it was, the received text
    // still there, and the same command succeeds once the folder is writable.
    void saveIntoReadOnlyFolder_data()
    {
        QTest::addColumn<bool>("handOver");
        QTest::newRow("Speichern") << false;
        QTest::newRow("Ostrimel") << true;
    }
    void saveIntoReadOnlyFolder()
    {
        QFETCH(bool, handOver);
        test::ScratchDir dir;
        // Nobody must reach the folder to find it read-only.
        QVERIFY(QFile::setPermissions(dir.path(), WritableFolder | QFileDevice::ReadOther | QFileDevice::ExeOther));
        const QString folder = dir.mkdir(QStringLiteral("ziel/"));
        const QString name = handOver ? QStringLiteral("Kiro.tmp") : QStringLiteral("prog.nc");
        const QByteArray old = "N1 G0 X0\r\n";
        const QString target = dir.write(QStringLiteral("ziel/") + name, old);
        test::EnvGuard programDir("NORVANE_DIR",
                                  (handOver ? folder : dir.mkdir(QStringLiteral("programm/"))).toLocal8Bit());

        StationState state;
        state.Suite.DirInbox = folder;
        state.Settings.RxCOM = 1;
        state.Settings.RxZSTART = 18;
        state.Settings.RxZSTOP = 20;
        state.Settings.RxENDE = 10;
        state.Settings.mESUFFIX = QStringLiteral("nc");
        test::RecordingDialogs dialogs;
        QWidget mainWindow;
        test::FakeSerialPort ep;
        TEForm form(state, &mainWindow, ep);
        form.show();
        ep.receive("\x12N10\nN20\n\x14");
        const QByteArray text = "N10\r\nN20\r\n\r\n";
        QCOMPARE(form.Empfangsbuffer->Text(), text);

        QVERIFY(QFile::setPermissions(folder, ReadOnlyFolder));
        {
            const test::FileRightsOf nobody;
            QVERIFY(test::FileRightsOf::inForce());
            if (handOver) {
                form.Ostrimel->click();
            } else {
                saveAs(name);
                form.Speichern->click();
            }
        }
        QCOMPARE(dialogs.takeShown(), QStringList{"exception: Datei " + target + " kann nicht erstellt werden."});
        QCOMPARE(readFile(target), old);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QVERIFY(form.isVisible());
        QVERIFY(!form.Rx().RxSaved());
        QCOMPARE(form.Empfangsbuffer->Text(), text);

        QVERIFY(QFile::setPermissions(folder, WritableFolder));
        if (handOver) {
            dialogs.answers = {true};
            form.Ostrimel->click();
            QVERIFY(!form.isVisible());
            QCOMPARE(dialogs.shown, QStringList{"question: " + TEForm::CloseQuestion});
        } else {
            saveAs(name);
            form.Speichern->click();
            QVERIFY(form.Rx().RxSaved());
            QCOMPARE(dialogs.shown, QStringList());
        }
        QCOMPARE(readFile(target), text);
    }
};

QTEST_MAIN(TstTransferFaults)
#include "tst_transferfaults.moc"
