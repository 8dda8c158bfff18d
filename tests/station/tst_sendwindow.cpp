/*
 * Drives the send window TSForm on a FakeSerialPort that logs opens, closes, RTS changes and
 * writes, and can hold a write or the drain, so each test paces the send itself. init gives every
 * test a fresh scratch folder whose outbox holds the program "A\nB\n", and port settings of COM1,
 * 9600 baud, 8 data bits and LF as line end; a test changes m_state before it builds its Station.
 * With these settings a whole send writes "\n", "A\n" and "B\n": the lead-in line, then one write
 * per program line. The tests cover layout, folder choice, enabling Starten, the start character,
 * editor hand-over, auto start, the status counter, the lamps and closing.
 */
#include "history/nchistory.h"
#include "history/sendfiletarget.h"
#include "history/stringaligngrid.h"
#include "help/flatbutton.h"
#include "platform/dialogs.h"
#include "station/filelist.h"
#include "station/modempanel.h"
#include "station/senden.h"
#include "support/altkey.h"
#include "support/fakeserialport.h"
#include "support/filelistrows.h"
#include "support/recordingdialogs.h"
#include "support/envguard.h"
#include "support/scratchdir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;
using norvane::test::FakeSerialPort;
using norvane::test::rowOf;

namespace {

// Notes whether the port was open when a message came up.
class PortWatchingDialogs : public test::RecordingDialogs
{
public:
    // Appends to every message whether the port was open, so a test can tell if the message came
    // up before or after the showing opened the port.
    explicit PortWatchingDialogs(const FakeSerialPort &port) : m_port(port) {}

    void message(const QString &text) override
    {
        RecordingDialogs::message(text + (m_port.Active() ? " (port open)" : " (port closed)"));
    }

private:
    // Held by reference, so the port must outlive this object; that is why the Station is built
    // before it.
    const FakeSerialPort &m_port;
};

} // namespace

class TstSendWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::ScratchDir> m_dir;
    QString m_startDir;
    StationState m_state;
    QString m_outbox;
    QString m_program;  // two lines in the outbox

    // The window as the main window shows it, on the fake port; the main
    // window is a stand-in that tells whether the send window closed it.
    struct Station
    {
        // Declared before w, so the main window, the port and the launcher are built before the
        // form that takes them and are destroyed after it.
        QWidget mainWindow;
        FakeSerialPort sp;
        platform::TAppExec launcher;
        TSForm w;

        // The main window is shown first, so a test can see whether closing the send window hid
        // it.
        explicit Station(const StationState &state) : w(state, &mainWindow, sp, launcher) { mainWindow.show(); }
    };

    void show(Station &s)
    {
        s.w.show();
        QVERIFY(s.w.isVisible());
    }

private slots:
    void initTestCase()
    {
        platform::setApplicationTitle(QStringLiteral("Norvane"));
        // cleanup returns here before the scratch folder is removed, so no test leaves the current
        // directory inside a folder that is gone.
        m_startDir = QDir::currentPath();
    }

    void init()
    {
        m_dir = std::make_unique<test::ScratchDir>();
        m_outbox = m_dir->mkdir("ausgang/");
        m_program = m_dir->write("ausgang/prog.nc", "A\nB\n");
        m_state = StationState();
        m_state.Suite.DirOutbox = m_outbox;
        m_state.Settings.TxCOM = 1;
        m_state.Settings.TxBAUD = 9600;
        m_state.Settings.TxDATA = 8;
        // TxENDE 10 is LF, the line end that each written line carries.
        m_state.Settings.TxENDE = 10;
    }

    void cleanup()
    {
        QDir::setCurrent(m_startDir);
        m_dir.reset();
    }

    // Checks the fixed look of a fresh window before any showing: it stays on top, has a maximise
    // box but no minimise box, and has mnemonics on the buttons. Starten and Stoppen are disabled,
    // the history and the lamp panel are hidden, the Verlauf menu entry is hidden, and the
    // auto-start timer is set to 100 ms but idle.
    void design()
    {
        Station s(m_state);
        TSForm &w = s.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Senden"));
        QCOMPARE(w.size(), QSize(536, 457));
        QCOMPARE(w.minimumSize(), QSize(500, 230));
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(w.Starten->text(), QStringLiteral("Sta&rten"));
        QCOMPARE(w.Stoppen->text(), QStringLiteral("Sto&ppen"));
        QCOMPARE(w.Beenden->text(), QStringLiteral("&Beenden"));
        QCOMPARE(w.Starten->size(), QSize(81, 41));
        QCOMPARE(w.Beenden->size(), QSize(79, 41));
        QVERIFY(!w.Starten->isEnabled());
        QVERIFY(!w.Stoppen->isEnabled());
        QCOMPARE(w.Sendelabel->text(), QStringLiteral("Sendedatei"));
        QVERIFY(w.Sendedatei->font().bold());
        QCOMPARE(w.Sendedatei->font().pointSize(), 10);
        QCOMPARE(w.Hoch->size(), QSize(28, 28));
        QVERIFY(w.History1->isHidden());
        QVERIFY(w.Modempanel->isHidden());
        QStringList menu;
        for (const QAction *a : w.MainMenu1->actions())
            menu << a->text() + (a->isVisible() ? "" : " (hidden)");
        QCOMPARE(menu, (QStringList{"&Verlauf (hidden)", "&Status"}));
        QCOMPARE(w.AutoStartTimer->interval(), 100);
        QVERIFY(!w.AutoStartTimer->isActive());
    }

    // Sets out the folder chosen at showing. With the send switch it is the outbox; otherwise it
    // is the machine's mAUSGANG when that folder exists, and else the outbox, with a message
    // naming the missing folder. When the outbox is missing too, the window still reports it as
    // the send folder and names it in the message, but the list stays at "/".
    void sendDirectory_data()
    {
        QTest::addColumn<bool>("sendSwitch");
        QTest::addColumn<QString>("machineFolder");  // mAUSGANG below the scratch folder; empty: none
        QTest::addColumn<bool>("outboxThere");
        QTest::addColumn<QString>("sendDir");        // below the scratch folder
        QTest::addColumn<QString>("missing");        // the folder the message names; empty: no message
        QTest::addColumn<QString>("listed");         // "/" when the list keeps its first folder

        QTest::newRow("machine's folder") << false << "maschine/" << true << "maschine/" << "" << "maschine/";
        QTest::newRow("send switch: the outbox") << true << "maschine/" << true << "ausgang/" << "" << "ausgang/";
        QTest::newRow("machine names none") << false << "" << true << "ausgang/" << "" << "ausgang/";
        QTest::newRow("machine's folder missing")
            << false << "fehlt/" << true << "ausgang/" << "fehlt/" << "ausgang/";
        QTest::newRow("outbox missing as well") << false << "" << false << "kein_ausgang/" << "kein_ausgang/"
                                                << "/";
    }
    void sendDirectory()
    {
        QFETCH(bool, sendSwitch);
        QFETCH(QString, machineFolder);
        QFETCH(bool, outboxThere);
        QFETCH(QString, sendDir);
        QFETCH(QString, missing);
        QFETCH(QString, listed);
        // maschine/ exists in every row, so only the rows that name fehlt/ or no folder leave the
        // machine's folder out.
        m_dir->mkdir("maschine/");
        m_state.Cmd.CmdS = sendSwitch;
        if (!machineFolder.isEmpty())
            m_state.Settings.mAUSGANG = m_dir->path(machineFolder);
        if (!outboxThere)
            m_state.Suite.DirOutbox = m_dir->path("kein_ausgang/");

        test::RecordingDialogs dialogs;
        Station s(m_state);
        show(s);
        QCOMPARE(s.w.SendDir(), m_dir->path(sendDir));
        QCOMPARE(s.w.Status->currentMessage(), m_dir->path(sendDir));
        QCOMPARE(s.w.MFileExplorer->Directory(), listed == "/" ? listed : m_dir->path(listed));
        // Without a missing folder no dialog comes up; otherwise exactly one message appears,
        // carrying "\n\r" as it stands and the full path of the missing folder.
        if (missing.isEmpty())
            QCOMPARE(dialogs.shown, QStringList());
        else
            QCOMPARE(dialogs.shown, QStringList{"message: Fehler im Maschinenprofil:\n\rVerzeichnis ["
                                                + m_dir->path(missing) + "] existiert nicht!"});
    }

    void showingSteps()
    {
        // A missing machine folder, a file from the command line and a port
        // that opens: what each step leaves shows in the order of the texts.
        m_state.Settings.mAUSGANG = m_dir->path("fehlt/");
        m_state.Cmd.CmdD = m_program;
        Station s(m_state);
        PortWatchingDialogs dialogs(s.sp);
        QString fieldAtMessage;
        QSignalSpy status(s.w.Status, &QStatusBar::messageChanged);
        show(s);
        // The suffix shows that the message came up while the port was still closed.
        QCOMPARE(dialogs.shown, QStringList{"message: Fehler im Maschinenprofil:\n\rVerzeichnis ["
                                            + m_dir->path("fehlt/") + "] existiert nicht! (port closed)"});
        QStringList texts;
        for (const QList<QVariant> &args : status)
            texts << args.first().toString();
        QCOMPARE(texts, (QStringList{m_dir->path("fehlt/"), m_outbox, "Warte ...", m_outbox}));
        QCOMPARE(s.w.Sendedatei->text(), m_program);
        QVERIFY(s.w.Starten->isEnabled());
        QCOMPARE(s.sp.actions(), QStringList{"open"});
        // The open carries the window's settings: COM1 from TxCOM 1, 9600 baud and 8 data bits;
        // stop bits, parity and flow read 0, since init sets none of them.
        QCOMPARE(s.sp.openedWith, QStringLiteral("COM1 9600 8 stop0 parity0 flow0"));
        QCOMPARE(s.w.MFileExplorer->columnWidth(FileExplorer::NameColumn), 290);
        QCOMPARE(s.w.MFileExplorer->columnWidth(FileExplorer::SizeColumn), 50);
        QCOMPARE(s.w.MFileExplorer->columnWidth(FileExplorer::TypeColumn), 70);
        // The attribute column is hidden by its width of 0.
        QCOMPARE(s.w.MFileExplorer->columnWidth(FileExplorer::AttributeColumn), 0);
    }

    // A start character that arrives before the showing does not count. The send waits for one
    // received after Starten, then writes the lead-in line and both program lines: three writes.
    void startCharacterFromBeforeTheShowingIsForgotten()
    {
        m_state.Settings.TxZSTART = 18;
        Station s(m_state);
        s.sp.receive("\x12");
        show(s);
        s.w.Sendedatei->setText(m_program);
        s.w.Starten->click();
        // Gives a send started by the early character time to show up in the writes.
        QTest::qWait(50);
        QVERIFY(s.sp.writes.isEmpty());
        s.sp.receive("\x12");
        QTRY_COMPARE(s.sp.writes.size(), 3);
    }

    // Only the exact name "Editor.$$$" is a hand-over, wherever the file lies. Closing removes
    // "Editor.$$$" from the send folder in every row, even the lower-case one, so a handed-over
    // file survives only when it lies elsewhere; "EDITOR.$$$" beside it is never removed.
    void handOver_data()
    {
        QTest::addColumn<QString>("file");          // CmdD, below the scratch folder
        QTest::addColumn<bool>("handOver");
        QTest::addColumn<bool>("fileKept");         // the handed-over file after closing

        QTest::newRow("editor's file elsewhere") << "editor/Editor.$$$" << true << true;
        QTest::newRow("editor's file in the send directory") << "ausgang/Editor.$$$" << true << false;
        QTest::newRow("lower case is a plain file") << "editor/editor.$$$" << false << true;
    }
    void handOver()
    {
        QFETCH(QString, file);
        QFETCH(bool, handOver);
        QFETCH(bool, fileKept);
        m_state.Cmd.CmdD = m_dir->write(file, "G0\n");
        const QString sendDirCopy = m_dir->write("ausgang/Editor.$$$", "G1\n");
        const QString otherCase = m_dir->write("ausgang/EDITOR.$$$", "G2\n");

        Station s(m_state);
        show(s);
        TSForm &w = s.w;
        QCOMPARE(w.Sendedatei->text(), m_state.Cmd.CmdD);
        QVERIFY(w.Starten->isEnabled());
        QCOMPARE(w.PanelDatei->isHidden(), handOver);
        QCOMPARE(w.Status1->isEnabled(), !handOver);
        // A hand-over hides the file panel and fixes the height at 123, leaving the width free
        // from 490 up.
        if (handOver) {
            QCOMPARE(w.height(), 123);
            QCOMPARE(w.minimumHeight(), 123);
            QCOMPARE(w.maximumHeight(), 123);
            QCOMPARE(w.minimumWidth(), 490);
            QCOMPARE(w.maximumWidth(), QWIDGETSIZE_MAX);
        } else {
            QCOMPARE(w.height(), 457);
        }

        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(!QFile::exists(sendDirCopy));
        QCOMPARE(QFile::exists(m_state.Cmd.CmdD), fileKept);
        QVERIFY(QFile::exists(otherCase));
    }

    // '~' is replaced by the outbox without its final '/', so "~/prog.nc" is the program's full
    // path. A plain name is taken relative to the folder the list shows; a folder, a missing file,
    // part of a name and an empty field all leave Starten disabled.
    void fileFieldEnablesStarten_data()
    {
        QTest::addColumn<QString>("text");  // "~/" stands for the outbox
        QTest::addColumn<bool>("enabled");
        QTest::newRow("existing file") << "~/prog.nc" << true;
        QTest::newRow("relative to the folder shown") << "prog.nc" << true;
        QTest::newRow("written with backslashes") << "~\\prog.nc" << true;
        QTest::newRow("folder") << "~/unter" << false;
        QTest::newRow("missing file") << "~/fehlt.nc" << false;
        QTest::newRow("part of a name") << "~/prog" << false;
        QTest::newRow("empty") << "" << false;
    }
    void fileFieldEnablesStarten()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        m_dir->mkdir("ausgang/unter");
        QString outbox = m_outbox;
        outbox.chop(1);
        // A backslash row writes the whole path with backslashes, the outbox included.
        if (text.contains('\\'))
            outbox.replace('/', '\\');
        Station s(m_state);
        show(s);
        // The program enables Starten first, so each row also shows that its own text disables it
        // again.
        s.w.Sendedatei->setText(m_program);
        s.w.Sendedatei->setText(QString(text).replace('~', outbox));
        QCOMPARE(s.w.Starten->isEnabled(), enabled);
    }

    // While a send runs, only Stoppen is usable. holdWrites keeps the first write pending, so the
    // status counter stands at 1 and the test decides when the send can end.
    void sendSwitchesTheControls()
    {
        m_dir->write("ausgang/other.nc", "C\n");
        Station s(m_state);
        show(s);
        TSForm &w = s.w;
        w.Historie1->setVisible(true);  // a hidden action reads as disabled
        s.sp.holdWrites = true;
        w.Sendedatei->setText(m_program);
        w.Starten->click();
        QVERIFY(!w.Starten->isEnabled());
        QVERIFY(w.Stoppen->isEnabled());
        QVERIFY(!w.Beenden->isEnabled());
        QVERIFY(!w.MFileExplorer->isEnabled());
        QVERIFY(!w.Historie1->isEnabled());
        QTRY_COMPARE(w.Status->currentMessage(), QStringLiteral("Übertragung läuft ...1"));

        // Another file named in the field changes nothing while the send runs.
        w.Sendedatei->setText(m_dir->path("ausgang/other.nc"));
        QVERIFY(!w.Starten->isEnabled());

        // The send ends once the line under way has left the port; until
        // then "Stoppen" stays, to give that line up.
        w.Stoppen->click();
        QTest::qWait(20);
        QVERIFY(w.Stoppen->isEnabled());
        QVERIFY(!w.Beenden->isEnabled());
        s.sp.finishWrite();
        QTRY_COMPARE(w.Status->currentMessage(), QStringLiteral("Übertragung beendet"));
        QVERIFY(w.Starten->isEnabled());
        QVERIFY(!w.Stoppen->isEnabled());
        QVERIFY(w.Beenden->isEnabled());
        QVERIFY(w.MFileExplorer->isEnabled());
        QVERIFY(w.Historie1->isEnabled());
        // Only the lead-in line went out, because the stop came before any of the program's lines.
        QCOMPARE(s.sp.writes, QList<QByteArray>{"\n"});
    }

    // Names in the list are real names: "\\", "?" and "*" are part of them,
    // where a typed path takes "\\" for "/" and names no file with a
    // wildcard.
    void listedNamesAreUsedAsTheyStand_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("backslash") << "zz_sub\\inner.nc";
        QTest::newRow("question mark") << "was?.nc";
        QTest::newRow("asterisk") << "alle*.nc";
    }
    void listedNamesAreUsedAsTheyStand()
    {
        QFETCH(QString, name);
        m_dir->write("ausgang/" + name, "LISTED\n");
        // What a typed "zz_sub\\inner.nc" means.
        m_dir->write("ausgang/zz_sub/inner.nc", "TYPED\n");
        Station s(m_state);
        show(s);
        TSForm &w = s.w;
        FileExplorer *list = w.MFileExplorer;
        QTRY_VERIFY(rowOf(*list, name).isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rowOf(*list, name)).center());
        QCOMPARE(w.Sendedatei->text(), m_outbox + name);
        QVERIFY(w.Starten->isEnabled());
        w.StartenClick();
        QTRY_COMPARE(w.Status->currentMessage(), QStringLiteral("Übertragung beendet"));
        // The listed file itself was sent after the lead-in line, not the zz_sub/inner.nc that a
        // typed backslash would mean.
        QCOMPARE(s.sp.writes, (QList<QByteArray>{"\n", "LISTED\n"}));

        // Typed, the same text is a path as the family writes it.
        w.Sendedatei->clear();
        QTest::keyClicks(w.Sendedatei, m_outbox + name);
        // Typed, only the backslash name names an existing file, zz_sub/inner.nc. A "?" or "*"
        // names none, so Starten stays disabled for those rows.
        QCOMPARE(w.Starten->isEnabled(), name.contains('\\'));
    }

    // Minimising and restoring the window is no new showing: the port is
    // not opened again, the channel not selected again, no second send
    // starts, a running send goes on, the list stays where it is.
    void restoreIsNoNewShowing()
    {
        m_dir->mkdir("ausgang/unter");
        // With auto start, a program, PortType 1 and mNUMMER set, the first showing opens the
        // port, pulses RTS and sends by itself, so the restore below has real state to leave
        // alone.
        m_state.Settings.TxAUTO = true;
        m_state.Cmd.CmdD = m_program;
        m_state.PortType = 1;
        m_state.Settings.mNUMMER = QStringLiteral("2");
        Station s(m_state);
        TSForm &w = s.w;
        show(s);
        QTRY_COMPARE(s.sp.writes.size(), 3);
        QTRY_COMPARE(w.Status->currentMessage(), QStringLiteral("Übertragung beendet"));
        // The channel's pulse train, 1 ms a tick, may end after the send on
        // a busy machine: two pulses, then RTS on for good.
        QTRY_VERIFY_WITH_TIMEOUT(s.sp.actions().count(QStringLiteral("RTS off")) == 2
                                     && s.sp.actions().lastIndexOf(QStringLiteral("RTS on"))
                                         > s.sp.actions().lastIndexOf(QStringLiteral("RTS off")),
                                 30000);
        // Moving the list into a subfolder makes a restore that resets the list show up.
        w.MFileExplorer->SetDirectory(m_dir->path("ausgang/unter"));
        // The snapshots are taken after the showing's work has ended; the restore must leave all
        // of them as they are.
        const QStringList portActions = s.sp.actions();
        const QString status = w.Status->currentMessage();
        w.showMinimized();
        QTRY_VERIFY(w.isMinimized());
        w.showNormal();
        QTRY_VERIFY(!w.isMinimized());
        // 250 ms is longer than the 100 ms auto-start interval, so a restart after the restore
        // would have fired by now.
        QTest::qWait(250);
        QCOMPARE(s.sp.writes.size(), 3);
        QCOMPARE(s.sp.actions(), portActions);
        QCOMPARE(w.MFileExplorer->Directory(), m_dir->path("ausgang/unter/"));
        QCOMPARE(w.Status->currentMessage(), status);

        // During a send that has its start character: it goes on.
        m_state.Settings.TxAUTO = false;
        m_state.Settings.TxZSTART = 18;
        s.sp.writes.clear();
        s.sp.holdWrites = true;
        w.StartenClick();
        // The start character lets the send go on. With writes held it stops after the first
        // write, so the restore falls in the middle of the send.
        s.sp.receive("\x12");
        QTRY_COMPARE(s.sp.writes.size(), 1);
        w.showMinimized();
        w.showNormal();
        QTRY_VERIFY(!w.isMinimized());
        s.sp.holdWrites = false;
        s.sp.finishWrite();
        QTRY_COMPARE(w.Status->currentMessage(), QStringLiteral("Übertragung beendet"));
        QCOMPARE(s.sp.writes, (QList<QByteArray>{"\n", "A\n", "B\n"}));
        // There is one open across the first showing, both restores and the second send.
        QCOMPARE(s.sp.actions().count("open"), 1);
    }

    // Alt+R starts the send; pressed again while it runs, with "Sta&rten"
    // disabled and the file's name selected in the field, it types nothing.
    void altKeyDuringASend()
    {
        Station s(m_state);
        show(s);
        TSForm &w = s.w;
        // Alt shortcuts reach only the active window, so the test waits for it first.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        s.sp.holdWrites = true;
        w.Sendedatei->setText(m_program);
        test::pressAlt(Qt::Key_R);
        QTRY_VERIFY_WITH_TIMEOUT(w.Stoppen->isEnabled(), 1000);
        QVERIFY(!w.Starten->isEnabled());

        w.Sendedatei->setFocus();
        w.Sendedatei->selectAll();
        test::pressAlt(Qt::Key_R);
        // A key that reached the field as typing would have replaced the selected text; the field
        // is unchanged.
        QCOMPARE(w.Sendedatei->text(), m_program);
        QVERIFY(w.Stoppen->isEnabled());
        // Stopping and releasing the held write leaves no send running when the Station is
        // destroyed.
        w.Stoppen->click();
        s.sp.finishWrite();
    }

    // A single click on a file names it in the field and enables Starten, while the status bar
    // keeps showing the folder. Directories come back with a trailing '/'.
    void listChoosesTheFile()
    {
        m_dir->write("ausgang/unter/tief.nc", "G0\n");
        Station s(m_state);
        show(s);
        TSForm &w = s.w;
        FileExplorer *list = w.MFileExplorer;
        QTRY_VERIFY(rowOf(*list, "prog.nc").isValid() && rowOf(*list, "unter").isValid());

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(rowOf(*list, "prog.nc")).center());
        QCOMPARE(w.Sendedatei->text(), m_program);
        QVERIFY(w.Starten->isEnabled());
        QCOMPARE(w.Status->currentMessage(), m_outbox);

        // A folder is no file to send; a double click opens it.
        const QPoint folder = list->visualRect(rowOf(*list, "unter")).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, folder);
        QCOMPARE(w.Sendedatei->text(), m_program);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, folder);
        QCOMPARE(list->Directory(), m_dir->path("ausgang/unter/"));
        QCOMPARE(w.Status->currentMessage(), m_dir->path("ausgang/unter/"));

        w.Hoch->click();
        QCOMPARE(list->Directory(), m_outbox);
        QCOMPARE(w.Status->currentMessage(), m_outbox);
    }

    // The folder is handed over without a final '/', and the list reports it with one.
    void historyHandsAFileOver()
    {
        m_dir->mkdir("archiv");
        const QString archived = m_dir->write("archiv/alt.nc", "G0\n");
        Station s(m_state);
        show(s);
        history::SendFileTarget &target = s.w;
        target.SetSendFile(archived);
        target.SetSendFolder(m_dir->path("archiv"));
        QCOMPARE(s.w.Sendedatei->text(), archived);
        QVERIFY(s.w.Starten->isEnabled());
        QCOMPARE(s.w.MFileExplorer->Directory(), m_dir->path("archiv/"));
    }

    // The close box keeps the field, so a new showing can start at once; Beenden empties the field
    // and leaves Starten disabled. Neither hides the main window while the send switch is off.
    void closingKeepsOrEmptiesTheField()
    {
        Station s(m_state);
        TSForm &w = s.w;
        show(s);
        w.Sendedatei->setText(m_program);
        w.close();  // the close box keeps the file
        QCOMPARE(s.sp.actions(), (QStringList{"open", "close"}));
        show(s);
        QCOMPARE(w.Sendedatei->text(), m_program);
        QVERIFY(w.Starten->isEnabled());

        w.Beenden->click();
        QVERIFY(!w.isVisible());
        QVERIFY(s.mainWindow.isVisible());  // only the send switch ends the program
        show(s);
        QCOMPARE(w.Sendedatei->text(), QString());
        QVERIFY(!w.Starten->isEnabled());
    }

    // The field keeps 105 pixels less than the window's width: 600 gives 495 and 800 gives 695.
    // The height plays no part.
    void resizeWidensTheField()
    {
        Station s(m_state);
        show(s);
        s.w.resize(600, 457);
        QCOMPARE(s.w.Sendedatei->width(), 495);
        s.w.resize(800, 300);
        QCOMPARE(s.w.Sendedatei->width(), 695);
    }

    // Status1 toggles the lamp panel, shown and then hidden.
    void statusMenuShowsTheLamps()
    {
        Station s(m_state);
        show(s);
        s.w.Status1->trigger();
        QVERIFY(!s.w.Modempanel->isHidden());
        s.w.Status1->trigger();
        QVERIFY(s.w.Modempanel->isHidden());
    }

    // The line counter is painted a few times a second, not once a line,
    // and never over the text that ends the send.
    void counterPaintedSparingly()
    {
        // 2000 numbered lines; with the lead-in line the send makes 2001 writes.
        QByteArray program;
        for (int n = 0; n < 2000; ++n)
            program += "N" + QByteArray::number(n) + " G01 X1\n";
        Station s(m_state);
        show(s);
        s.w.Sendedatei->setText(m_dir->write("ausgang/long.nc", program));
        QStringList shown;
        // Connected after the showing, so the first text caught is the one that Starten sets.
        connect(s.w.Status, &QStatusBar::messageChanged, &s.w, [&shown](const QString &text) { shown << text; });
        s.w.StartenClick();
        QTRY_COMPARE(s.sp.writes.size(), 2001);
        // The wait gives a late counter update time to arrive after the end text.
        QTest::qWait(120);
        QCOMPARE(shown.last(), QStringLiteral("Übertragung beendet"));
        // Fewer than 200 running texts for 2000 lines, which is at most one per ten lines on
        // average.
        QVERIFY2(shown.filter(SendLoop::RunningText).size() < 200, qPrintable(QString::number(shown.size())));
        QCOMPARE(shown.first(), QStringLiteral("Übertragung bereit"));
    }

    // The lamps follow the window's port; the panel stays shown for the
    // next showing, whose lamps start from rest.
    void lampsFollowThePort()
    {
        Station s(m_state);
        show(s);
        s.w.Status1->trigger();
        const ModemLamps &lamps = s.w.Modempanel->Lamps();
        // At rest CTS is green; the changed input lines turn it red.
        QCOMPARE(lamps.Image(Led::CTS), LedPicture::GreenLit);
        s.sp.setInputLines(true, false, false, false);
        QCOMPARE(lamps.Image(Led::CTS), LedPicture::RedLit);
        s.sp.receive("\x12");
        QCOMPARE(lamps.Image(Led::RxD), LedPicture::GreenLit);
        s.w.Sendedatei->setText(m_program);
        s.sp.holdWrites = true;
        s.w.StartenClick();
        // With the write held, TxD stays lit, so the lit state can be seen. It goes dark once the
        // three writes are done.
        QTRY_COMPARE(lamps.Image(Led::TxD), LedPicture::GreenLit);
        s.sp.holdWrites = false;
        s.sp.finishWrite();
        QTRY_COMPARE(s.sp.writes.size(), 3);
        QTRY_COMPARE(lamps.Image(Led::TxD), LedPicture::GreenDark);
        // A close during the send would wait for its end and the window
        // would not be shown anew.
        QTRY_COMPARE(s.w.Status->currentMessage(), QStringLiteral("Übertragung beendet"));

        s.w.close();
        QVERIFY(!s.w.isVisible());
        // The lines are at rest before the new showing; the lamps must start from rest, not from
        // the RxD that lit earlier.
        s.sp.setInputLines(false, false, false, false);
        show(s);
        QVERIFY(!s.w.Modempanel->isHidden());
        QCOMPARE(lamps.Image(Led::RxD), LedPicture::GreenDark);
        QCOMPARE(lamps.Image(Led::CTS), LedPicture::GreenLit);
    }

    // The timer starts one send per showing. After a send Starten is enabled again, but no second
    // send follows; a new showing sends again, taking the writes from 3 to 6.
    void autoStartOncePerShowing()
    {
        m_state.Settings.TxAUTO = true;
        m_state.Cmd.CmdD = m_program;
        Station s(m_state);
        show(s);
        QVERIFY(s.w.AutoStartTimer->isActive());
        QTRY_COMPARE(s.sp.writes, (QList<QByteArray>{"\n", "A\n", "B\n"}));
        QTRY_COMPARE(s.w.Status->currentMessage(), QStringLiteral("Übertragung beendet"));
        QTest::qWait(250);
        QCOMPARE(s.sp.writes.size(), 3);  // Starten is enabled again, but the timer is spent

        s.w.close();
        show(s);
        QTRY_COMPARE(s.sp.writes.size(), 6);
        QTest::qWait(250);
        QCOMPARE(s.sp.writes.size(), 6);

        // Closed before the tick: no send is tried on the closed port.
        test::RecordingDialogs dialogs;
        s.w.close();
        // The window is shown and closed inside the 100 ms auto-start interval. The timer must not
        // fire afterwards, so no write and no dialog follow.
        show(s);
        s.w.close();
        QTest::qWait(250);
        QCOMPARE(s.sp.writes.size(), 6);
        QCOMPARE(dialogs.shown, QStringList());
    }

    // A named file that does not exist neither starts the timer nor enables Starten.
    void noAutoStartWithoutAFile()
    {
        m_state.Settings.TxAUTO = true;
        m_state.Cmd.CmdD = m_dir->path("ausgang/fehlt.nc");
        Station s(m_state);
        show(s);
        QVERIFY(!s.w.AutoStartTimer->isActive());
        QVERIFY(!s.w.Starten->isEnabled());
    }

    // With the send switch on, close requests and Escape during a send leave the window, the port,
    // the editor file and the main window as they are. Once the file is sent, the window closes
    // itself, closes the port, removes the editor file from the send folder and hides the main
    // window.
    void closeDuringASendWaitsForItsEnd()
    {
        m_state.Cmd.CmdS = true;
        const QString editorFile = m_dir->write("ausgang/Editor.$$$", "G0\n");
        Station s(m_state);
        TSForm &w = s.w;
        show(s);
        s.sp.holdWrites = true;
        w.Sendedatei->setText(m_program);
        w.Starten->click();
        // The held first write keeps the send running while the close is requested.
        QTRY_COMPARE(s.sp.writes.size(), 1);

        w.close();
        QTest::keyClick(&w, Qt::Key_Escape);
        QTest::qWait(20);
        QVERIFY(w.isVisible());
        QVERIFY(s.sp.Active());
        QVERIFY(QFile::exists(editorFile));
        QVERIFY(s.mainWindow.isVisible());

        // The send runs to the end of the file, then the window closes.
        s.sp.holdWrites = false;
        s.sp.finishWrite();
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(s.sp.writes, (QList<QByteArray>{"\n", "A\n", "B\n"}));
        QCOMPARE(s.sp.actions().last(), QStringLiteral("close"));
        QVERIFY(!QFile::exists(editorFile));
        QVERIFY(!s.mainWindow.isVisible());
    }

    // "Beenden" and the close box are the ways out; Escape is none.
    void escapeDoesNotClose()
    {
        Station s(m_state);
        show(s);
        s.w.Sendedatei->setFocus();
        QTest::keyClick(&s.w, Qt::Key_Escape);
        QTest::keyClick(s.w.Sendedatei, Qt::Key_Escape);
        QVERIFY(s.w.isVisible());
        QCOMPARE(s.sp.actions(), QStringList{"open"});
        s.w.close();
        QVERIFY(!s.w.isVisible());
        QCOMPARE(s.sp.actions(), (QStringList{"open", "close"}));
    }

    // A close request while the machine still holds the file end back
    // waits for it to leave, as it waits during the send.
    void closeWaitsForTheLastCharacter()
    {
        // Flow setting 1 and one '%' as file end, so the send ends with a "%\n" write. With
        // XON/XOFF on the port and holdDrain set, that write stays in the port until drain.
        m_state.Settings.TxFLUSS = 1;
        m_state.Settings.TxZDATEIENDE = '%';
        m_state.Settings.TxZADATEIENDE = 1;
        Station s(m_state);
        TSForm &w = s.w;
        show(s);
        s.sp.SetFlowControl(platform::TSerialPortNG::Handshake::XonXoff);
        s.sp.holdDrain = true;
        w.Sendedatei->setText(m_program);
        w.Starten->click();
        QTRY_COMPARE(s.sp.writes, (QList<QByteArray>{"\n", "A\n", "B\n", "%\n"}));
        // All four writes are done, but the send still counts as running: Stoppen is on and
        // Beenden is off.
        QTRY_COMPARE(w.Status->currentMessage(), QStringLiteral("Übertragung läuft ...3"));
        QVERIFY(w.Stoppen->isEnabled());
        QVERIFY(!w.Beenden->isEnabled());
        w.close();
        QTest::qWait(20);
        QVERIFY(w.isVisible());
        QVERIFY(s.sp.Active());

        s.sp.drain();
        QTRY_VERIFY(!w.isVisible());
        // Nothing was reported as dropped when the port closed after the drain.
        QCOMPARE(s.sp.actions().filter("dropped"), QStringList());
        QCOMPARE(s.sp.actions().last(), QStringLiteral("close"));
    }

    // The transfer history, opened from the send window over the demo's
    // history, hands an NC entry over: the field names the program and the
    // list shows its folder.
    void historyHandsAnEntryOver()
    {
        QFile demo(QStringLiteral(NORVANE_DEMO_HISTORY));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        QByteArray history = demo.readAll();
        // The demo history's placeholder becomes the scratch path without its final '/'.
        history.replace("@DEMO_DIR@", QFile::encodeName(m_dir->path()).chopped(1));
        m_dir->write("telvar/History.dat", history);
        m_dir->write("ausgang/daisy.ngc", "G0 X0\n");
        // A registry export, read through NORVANE_REGISTRY, names the scratch telvar/ folder,
        // where History.dat was written, as the main path.
        const QString registry = m_dir->write(
            "registry.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n\"Main\"=\""
                                + QFile::encodeName(m_dir->path("telvar/")) + "\"\r\n");
        test::EnvGuard registryFile("NORVANE_REGISTRY", registry.toLocal8Bit());
        m_dir->mkdir("elsewhere/");
        // The outbox moves elsewhere, so a list showing ausgang/ proves that the entry's own
        // folder was taken.
        m_state.Suite.DirOutbox = m_dir->path("elsewhere/");

        Station s(m_state);
        show(s);
        s.w.Historie1Click();
        // Historie1Click opens the history window as a child of the send window.
        auto *historyWindow = s.w.findChild<history::THistoryform *>();
        QVERIFY(historyWindow);
        // Newest first: the fifth row is daisy.ngc, a DNC entry.
        const QRect cell = historyWindow->Historylist->visualRect(historyWindow->Historylist->model()->index(4, 2));
        QTest::mouseClick(historyWindow->Historylist->viewport(), Qt::LeftButton, {}, cell.center());
        // Oeffnen hands the selected entry over to the send window.
        historyWindow->Oeffnen->click();

        QCOMPARE(s.w.Sendedatei->text(), m_outbox + "daisy.ngc");
        QCOMPARE(s.w.MFileExplorer->Directory(), m_outbox);
        QVERIFY(s.w.Starten->isEnabled());
    }
};

QTEST_MAIN(TstSendWindow)
#include "tst_sendwindow.moc"
