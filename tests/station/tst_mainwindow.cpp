/*
 * Tests the station's main window, TUebertragung. Each test builds it from a StationState and a
 * list of arguments, then checks the layout, what start-up reads from main.ini and norvane.ini in
 * the directory named by NORVANE_DIR, the machine list, the send and receive windows, the
 * automatic modes, the settings program and the menu dialogs. init() gives every test a fresh
 * ScratchDir, and writeSetUp fills it with both INI files, three profiles and a directory whose
 * name ends in .mfi. Results are read from the state, the widgets, RecordingDialogs, WarningLog,
 * whenModalShown callbacks and FakeSerialPort action lists.
 */
#include "config/ncregistry.h"
#include "platform/dialogs.h"
#include "profiletext.h"
#include "station/empfang.h"
#include "station/main.h"
#include "station/senden.h"
#include "support/altkey.h"
#include "support/fakeserialport.h"
#include "support/modal.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"
#include "support/warninglog.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;

namespace {

// A profile whose send rate tells the machines apart.
QByteArray machine(const char *name, const QString &zstart = QStringLiteral("0"))
{
    // The send rate is the name's length times 1000, so a test can tell which file was loaded:
    // "mill.mfi" gives 8000, "lathe.mfi" and "Drill.Mfi" both give 9000, and "broken" gives 6000.
    const QString baud = QString::number(qstrlen(name) * 1000);
    // ZSTART defaults to "0". startUpGoesOnAfterABrokenProfile passes "256" to make the profile
    // fail its range check.
    return tools::profileFromLines({"[SENDEN]", "COM=1", "BAUD=" + baud, "DATA=8", "ZSTART=" + zstart,
                                    "[EMPFANG]", "BAUD=9600", "DATA=8"});
}

// Returns the item texts in list order, so a comparison also checks the sorting.
QStringList captions(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

class TstMainWindow : public QObject
{
    Q_OBJECT

private:
    // Replaced in every init(), so each test starts with an empty directory of its own.
    std::unique_ptr<test::ScratchDir> m_dir;

    // A program directory with the suite's INI files and a machine directory.
    void writeSetUp(const QByteArray &settings)
    {
        // Writes the [path] keys with CRLF line ends. The machine path ends in a slash, and the
        // window later reports it back as DirMachine.
        m_dir->write("main.ini", "[path]\r\nmain=" + m_dir->path().toUtf8() + "\r\nmachine="
                                     + m_dir->path("maschinen/").toUtf8() + "\r\n");
        m_dir->write("norvane.ini", settings);
        // The file names use mixed case. The list shows them upper-cased, without extension and
        // sorted, and selecting MILL still finds mill.mfi.
        for (const char *name : {"mill.mfi", "Drill.Mfi", "lathe.mfi"})
            m_dir->write(QStringLiteral("maschinen/") + QLatin1String(name), machine(name));
        // A directory with a profile's extension. It shows up in the list as OLD, and opening it
        // as a profile fails.
        m_dir->mkdir("maschinen/old.mfi");
    }

private slots:
    // Set once for the whole suite. design() expects it as the window title.
    void initTestCase() { platform::setApplicationTitle(QStringLiteral("Norvane")); }

    void init()
    {
        m_dir = std::make_unique<test::ScratchDir>();
        // Points the window at the scratch directory, where it reads main.ini and norvane.ini.
        qputenv("NORVANE_DIR", m_dir->path().toLocal8Bit());
    }

    // With no INI files written, no machine is loaded, so both transfer buttons start disabled and
    // MName reads "Keine".
    void design()
    {
        StationState state;
        TUebertragung w(state, {});
        QCOMPARE(w.windowTitle(), QStringLiteral("Norvane"));
        QCOMPARE(w.size(), QSize(647, 402));
        QCOMPARE(w.minimumSize(), QSize(520, 300));
        QCOMPARE(w.Empfang->text(), QStringLiteral("&Empfang"));
        QCOMPARE(w.Senden->text(), QStringLiteral("&Senden"));
        QCOMPARE(w.BitBtn1->text(), QStringLiteral("&Beenden"));
        QCOMPARE(w.Empfang->size(), QSize(121, 41));
        QVERIFY(!w.Empfang->isEnabled());
        QVERIFY(!w.Senden->isEnabled());
        QVERIFY(w.BitBtn1->isEnabled());
        QCOMPARE(w.MName->text(), QStringLiteral("Keine"));
        QVERIFY(w.MName->font().bold());
        QStringList menu;
        for (const QAction *a : w.MainMenu1->actions())
            menu << a->text();
        // The menu bar holds exactly these four entries, in this order.
        QCOMPARE(menu, (QStringList{"&Beenden", "&Palomir", "&Info", "&Hilfe"}));
        QVERIFY(w.StatusBar1->currentMessage().isEmpty());
    }

    void startUpFromTheSettingsFile()
    {
        // The machine is named without its .mfi extension, and port=1 is expected to end up in
        // PortType.
        writeSetUp("[main]\r\nport=1\r\nmaschine=" + m_dir->path("maschinen/mill").toUtf8() + "\r\n");
        StationState state;
        TUebertragung w(state, {});
        QCOMPARE(state.Suite.DirMachine, m_dir->path("maschinen/"));
        QCOMPARE(state.Suite.DirMain, m_dir->path());
        // The main.ini written here has no inbox key, so the inbox stays a null string.
        QCOMPARE(state.Suite.DirInbox, QString());
        QCOMPARE(state.PortType, 1);
        // The directory old.mfi is listed too, so the list has four entries, not three.
        QCOMPARE(captions(w.Maschinenliste), (QStringList{"DRILL", "LATHE", "MILL", "OLD"}));
        // A machine loaded from the settings does not select any list entry.
        QVERIFY(w.Maschinenliste->selectedItems().isEmpty());
        // The caption keeps the lower case of the name as written in the settings, unlike the
        // upper-cased list entries.
        QCOMPARE(w.MName->text(), QStringLiteral("mill"));
        QVERIFY(w.Senden->isEnabled());
        QVERIFY(w.Empfang->isEnabled());
        // The INI module is left on the second file; later readers set all three variables.
        QCOMPARE(NCRegistry::IniBase, QStringLiteral("norvane"));
        QCOMPARE(NCRegistry::IniSection, QStringLiteral("main"));
    }

    void commandLineMachineWins()
    {
        // The settings name mill, so the lathe values seen below can only come from the /M=
        // argument.
        writeSetUp("[main]\r\nmaschine=" + m_dir->path("maschinen/mill").toUtf8() + "\r\n");
        // Written the Windows way, as a calling program of the family passes it.
        QString lathe = m_dir->path("maschinen/lathe");
        // The backslashed path must still lead to lathe.mfi in the forward-slash scratch
        // directory.
        lathe.replace(QLatin1Char('/'), QLatin1Char('\\'));
        StationState state;
        TUebertragung w(state, {QStringLiteral("/M=") + lathe});
        // CmdM keeps the argument exactly as given, backslashes included.
        QCOMPARE(state.Cmd.CmdM, lathe);
        QCOMPARE(w.MName->text(), QStringLiteral("lathe"));
        // 9000 is 9 × 1000 from "lathe.mfi", not the 8000 of mill.
        QCOMPARE(state.Settings.TxBAUD, 9000);
    }

    void nothingConfigured()
    {
        StationState state;
        TUebertragung w(state, {});
        // With no settings file the port type stays 0 and no machine directory is known.
        QCOMPARE(state.PortType, 0);
        QCOMPARE(state.Suite.DirMachine, QString());
        QCOMPARE(w.MName->text(), QStringLiteral("Keine"));
        QVERIFY(!w.Senden->isEnabled());
    }

    // The station comes up as the settings say, silent to the operator as on
    // Windows; whoever set it up reads on standard error what is missing.
    // %1 stands for the program directory.
    void startUpSaysWhatIsMissing_data()
    {
        QTest::addColumn<QString>("mainIni");  // null: no such file
        QTest::addColumn<QByteArray>("main");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("report");

        // A main.ini with only a machine key. The rows fill in %1 with the program directory
        // before writing it.
        const QByteArray machines = "[path]\r\nmachine=%1maschinen/\r\n";
        QTest::newRow("all there") << "main.ini" << machines << QByteArray("[main]\r\nmaschine=%1maschinen/mill")
                                   << QStringList() << QStringList();
        // No main.ini at all, so the warning names the file the window looked for.
        QTest::newRow("no main.ini") << QString() << QByteArray() << QByteArray("[main]\r\n") << QStringList()
                                     << QStringList{"%1main.ini: Datei fehlt, also kein Maschinenverzeichnis"};
        // Written as MAIN.INI, and the report is expected to name it in that case.
        QTest::newRow("no machine key")
            << "MAIN.INI" << QByteArray("[path]\r\nmain=%1\r\nmachine=\r\n") << QByteArray() << QStringList()
            << QStringList{"%1MAIN.INI: kein Maschinenverzeichnis (Schlüssel „machine“ im Abschnitt [path])"};
        // "Maschinen/" differs only in case from the existing "maschinen/", and it is expected to
        // be reported as missing.
        QTest::newRow("machine directory missing")
            << "main.ini" << QByteArray("[path]\r\nmachine=%1Maschinen/\r\n") << QByteArray() << QStringList()
            << QStringList{"%1main.ini: Maschinenverzeichnis „%1Maschinen/“ gibt es nicht"};
        // A machine path that is only the start of an existing directory name is expected to
        // produce no warning.
        QTest::newRow("machine directory as a prefix") << "main.ini" << QByteArray("[path]\r\nmachine=%1maschinen/m\r\n")
                                                       << QByteArray() << QStringList() << QStringList();
        // The warning shows the machine as written in the settings and the file tried, with .mfi
        // appended.
        QTest::newRow("settings name a machine that does not exist")
            << "main.ini" << machines << QByteArray("[main]\r\nmaschine=%1maschinen/drehe") << QStringList()
            << QStringList{"%1norvane.ini: Maschine „%1maschinen/drehe“ (Schlüssel „maschine“): "
                           "%1maschinen/drehe.mfi gibt es nicht"};
        // old.mfi exists but is a directory, so the report is that it cannot be opened rather than
        // that it is missing.
        QTest::newRow("settings name a directory")
            << "main.ini" << machines << QByteArray("[main]\r\nmaschine=%1maschinen/old") << QStringList()
            << QStringList{"%1norvane.ini: Maschine „%1maschinen/old“ (Schlüssel „maschine“): "
                           "%1maschinen/old.mfi lässt sich nicht öffnen"};
        // The operator named it and sees the box.
        QTest::newRow("command line names a machine that does not exist")
            << "main.ini" << machines << QByteArray("[main]\r\nmaschine=%1maschinen/drehe")
            << QStringList{"/M=drehe"} << QStringList();
    }
    void startUpSaysWhatIsMissing()
    {
        QFETCH(QString, mainIni);
        QFETCH(QByteArray, main);
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, report);
        writeSetUp("");
        // writeSetUp wrote a main.ini. Removing it lets each row decide whether one exists and
        // under which name.
        QFile::remove(m_dir->path("main.ini"));
        const QByteArray dir = m_dir->path().toUtf8();
        // A null name means the row wants no main.ini.
        if (!mainIni.isNull())
            m_dir->write(mainIni, main.replace("%1", dir));
        m_dir->write("norvane.ini", settings.replace("%1", dir));
        // Catches any message box, so a row that would show one does not block the test.
        test::RecordingDialogs dialogs;
        test::WarningLog log;
        StationState state;
        TUebertragung w(state, arguments);
        // The expected lines get the same directory in place of %1 before they are compared.
        for (QString &line : report)
            line.replace(QStringLiteral("%1"), m_dir->path());
        // The whole log must match, so an extra warning fails a row just as a missing one does.
        QCOMPARE(log.lines, report);
    }

    void selectionLoadsFromTheMachineDirectory()
    {
        writeSetUp("[main]\r\n");
        StationState state;
        TUebertragung w(state, {});
        // Row 2 of the sorted list DRILL, LATHE, MILL, OLD.
        w.Maschinenliste->setCurrentRow(2);  // MILL
        QCOMPARE(w.MName->text(), QStringLiteral("MILL"));
        QVERIFY(w.Senden->isEnabled());
        QCOMPARE(state.Settings.TxBAUD, 8000);  // mill.mfi, found without regard to case
        // Deselecting keeps the machine loaded last.
        w.Maschinenliste->clearSelection();
        QCOMPARE(w.MName->text(), QStringLiteral("MILL"));
        QVERIFY(w.Senden->isEnabled());
    }

    // Loads MILL first, so the test can show what a failed selection leaves behind.
    void selectingAnEntryThatIsNoProfile()
    {
        test::RecordingDialogs dialogs;
        writeSetUp("[main]\r\n");
        StationState state;
        TUebertragung w(state, {});
        w.Maschinenliste->setCurrentRow(2);  // MILL
        w.Maschinenliste->setCurrentRow(3);  // OLD, a directory
        // The message names the entry as listed, upper-case and without extension, under the
        // machine directory.
        QCOMPARE(dialogs.shown, QStringList{"message: Fehler beim Öffnen von " + m_dir->path("maschinen/OLD")});
        QCOMPARE(w.MName->text(), QStringLiteral("MILL"));
        // The failed selection leaves MName and the send rate of the earlier machine, but both
        // transfer buttons are disabled.
        QCOMPARE(state.Settings.TxBAUD, 8000);
        QVERIFY(!w.Senden->isEnabled());
        QVERIFY(!w.Empfang->isEnabled());
    }

    void startUpGoesOnAfterABrokenProfile()
    {
        test::RecordingDialogs dialogs;
        writeSetUp("[main]\r\nmaschine=" + m_dir->path("maschinen/broken").toUtf8() + "\r\n");
        // ZSTART=256 trips the profile's range check, which is reported through the exception
        // dialog.
        m_dir->write("maschinen/broken.mfi", machine("broken", QStringLiteral("256")));
        StationState state;
        TUebertragung w(state, {});
        QCOMPARE(dialogs.shown, QStringList{"exception: Fehler bei Bereichsprüfung."});
        QCOMPARE(w.MName->text(), QStringLiteral("broken"));
        // 6000 is 6 × 1000 from "broken", so the send rate was taken over even though the profile
        // failed.
        QCOMPARE(state.Settings.TxBAUD, 6000);
        QVERIFY(!w.Senden->isEnabled());
        // The list holds BROKEN as well as the four entries from writeSetUp.
        QCOMPARE(w.Maschinenliste->count(), 5);
    }

    void transferWindowsGetTheirCaptions()
    {
        // The settings name the machine in upper case, and both captions below use it as written.
        writeSetUp("[main]\r\nmaschine=" + m_dir->path("maschinen/MILL").toUtf8() + "\r\n");
        StationState state;
        TUebertragung w(state, {});
        test::FakeSerialPort sp, ep;
        // The transfer windows are built by the test on fake ports and handed to the main window,
        // which opens them when its buttons are clicked.
        TEForm eForm(state, &w, ep);
        TSForm sForm(state, &w, sp, w.AppExec);
        w.SetTransferWindows(&eForm, &sForm);
        w.show();

        QString shownCaption;
        // The modal window runs while click() has not returned, so the closing callback is set up
        // again before each click.
        auto closeNextModal = [&] {
            test::whenModalShown([&](QWidget *modal) {
                shownCaption = modal->windowTitle();
                modal->close();
            });
        };
        closeNextModal();
        w.Senden->click();
        QCOMPARE(shownCaption, QStringLiteral("Senden an MILL"));
        closeNextModal();
        w.Empfang->click();
        QCOMPARE(shownCaption, QStringLiteral("Empfang von MILL"));
        QVERIFY(w.isVisible());  // only the automatic modes end with the transfer window
    }

    void transferWindowsOpenAndCloseTheirPorts()
    {
        test::RecordingDialogs dialogs;
        // port=1 and mill.mfi lead to the COM1 at 8000 baud checked below.
        writeSetUp("[main]\r\nport=1\r\nmaschine=" + m_dir->path("maschinen/mill").toUtf8() + "\r\n");
        StationState state;
        TUebertragung w(state, {});
        // Set after construction, because loading the machine fills the settings.
        state.Settings.mNUMMER = QStringLiteral("1");
        // The send window lists its folder and makes it the current directory.
        state.Suite.DirOutbox = m_dir->mkdir("ausgang/");
        // Saved because the send window changes the current directory. It is restored after the
        // send check so later tests are not affected.
        const QString startDir = QDir::currentPath();
        test::FakeSerialPort sp, ep;
        // The receive port refuses to open, which drives the error path checked at the end.
        ep.openable = false;
        TEForm eForm(state, &w, ep);
        TSForm sForm(state, &w, sp, w.AppExec);
        w.SetTransferWindows(&eForm, &sForm);
        w.show();

        QString status;
        test::whenModalShown([&](QWidget *) {
            // The port switch's channel is selected while the window is open.
            QTRY_COMPARE(sp.actions().size(), 7);
            status = sForm.Status->currentMessage();
            sForm.close();
        });
        w.Senden->click();
        // COM=1 and BAUD=8000 come from mill.mfi; the other fields are the profile's data bits and
        // defaults.
        QCOMPARE(sp.openedWith, QStringLiteral("COM1 8000 8 stop1 parity0 flow0"));
        QCOMPARE(sp.actions(), (QStringList{"open", "RTS on", "DTR off", "DTR on", "RTS on", "RTS off", "RTS on",
                                            "close"}));
        QCOMPARE(status, state.Suite.DirOutbox);  // the showing ends with the send directory
        QDir::setCurrent(startDir);

        test::whenModalShown([&](QWidget *) {
            status = eForm.Status->currentMessage();
            eForm.close();
        });
        w.Empfang->click();
        // An unopened port gives both a dialog and a status text in the receive window.
        QCOMPARE(dialogs.shown, QStringList{"error: Achtung, keine Verbindung möglich!"});
        QCOMPARE(status, QStringLiteral("Keine Verbindung möglich!"));
        QVERIFY(ep.actions().isEmpty());  // no DTR step on a port that did not open
    }

    void automaticMode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("caption");
        // No files are written in this test, so the captions name the machine "Keine".
        QTest::newRow("send, no machine") << QStringList{"/S"} << "Senden an Keine";
        QTest::newRow("send wins over receive") << QStringList{"/E", "/S"} << "Senden an Keine";
        QTest::newRow("receive") << QStringList{"/E"} << "Empfang von Keine";
    }
    void automaticMode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, caption);
        StationState state;
        TUebertragung w(state, arguments);
        test::FakeSerialPort sp, ep;
        TEForm eForm(state, &w, ep);
        TSForm sForm(state, &w, sp, w.AppExec);
        w.SetTransferWindows(&eForm, &sForm);

        QString shownCaption;
        bool mainMinimised = false;
        // Records whether the main window was minimised at the moment the transfer window
        // appeared.
        test::whenModalShown([&](QWidget *modal) {
            shownCaption = modal->windowTitle();
            mainMinimised = w.isMinimized();
            modal->close();
        });
        // The automatic mode starts when the window is shown, so the callback must be in place
        // before show().
        w.show();
        QTRY_VERIFY(!w.isVisible());  // closing the transfer window closed the main window
        QCOMPARE(shownCaption, caption);
        QVERIFY(mainMinimised);
    }

    void settingsProgramGetsOneParameter()
    {
        // A stand-in settings program that writes its arguments down.
        const QString out = m_dir->path("args.txt");
        // A shell script under the settings program's name in the program directory, writing each
        // argument it receives on its own line.
        const QString script = m_dir->write(
            "palomir.exe", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" + out.toUtf8() + "'\n");
        // Without the execute bit the start would fail, as it does in settingsProgramMissing.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeSetUp("[main]\r\n");
        StationState state;
        TUebertragung w(state, {});
        w.Einstellung->trigger();
        // The command line is the program's path in the program directory followed by the single
        // argument M.
        QCOMPARE(w.AppExec.CommandLine(), m_dir->path("palomir.exe") + QStringLiteral(" M"));
        // The script runs apart from the test, so its output file is polled until it has content.
        QTRY_VERIFY(QFileInfo(out).size() > 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Exactly one argument, M, reached the script.
        QCOMPARE(f.readAll(), QByteArray("M\n"));
    }

    void settingsProgramMissing()
    {
        test::RecordingDialogs dialogs;
        writeSetUp("[main]\r\n");
        StationState state;
        TUebertragung w(state, {});
        w.Einstellung->trigger();
        // No palomir.exe exists in the scratch directory, so the start fails with exactly one
        // exception dialog. Only the start and end of its text are fixed, because the middle holds
        // the path.
        QCOMPARE(dialogs.shown.size(), 1);
        QVERIFY2(dialogs.shown.first().startsWith(QStringLiteral("exception: Cannot start ")),
                 qPrintable(dialogs.shown.first()));
        QVERIFY(dialogs.shown.first().endsWith(QStringLiteral("No such file or directory.")));
    }

    void infoAndHelpOpenFromTheMenu()
    {
        StationState state;
        TUebertragung w(state, {});
        QStringList shown;
        auto closeNextModal = [&] {
            test::whenModalShown([&](QWidget *modal) {
                shown << modal->windowTitle();
                modal->close();
            });
        };
        closeNextModal();
        w.Info1->trigger();
        closeNextModal();
        w.Hilfe1->trigger();
        QCOMPARE(shown, (QStringList{"Info", "Hilfe"}));
        // Polled because the dialogs may be freed later in the event loop, not at once on closing.
        QTRY_COMPARE(w.findChildren<QDialog *>().size(), 0);  // both freed after closing
    }

    void quitCloses()
    {
        StationState state;
        TUebertragung w(state, {});
        w.show();
        QVERIFY(w.isVisible());
        // Clicking the quit button hides the window.
        w.BitBtn1->click();
        QVERIFY(!w.isVisible());
    }

    // "&Beenden" names a button and a menu-bar item: the button takes Alt+B,
    // and the first press closes.
    void altLetterOfButtonAndMenu()
    {
        StationState state;
        TUebertragung w(state, {});
        w.show();
        // The Alt key press goes to the active window, so the test waits until the window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        test::pressAlt(Qt::Key_B);
        // One press must be enough: the window has to be gone within a second without a second key
        // press.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 1000);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
