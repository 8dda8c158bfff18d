// The receive window on the fake port: its design, what a showing resets,
// the button and menu states over a reception, the editor's change event,
// the close question, saving and the hand-over file.

#include "station/empfang.h"
#include "station/modempanel.h"
#include "station/rxeditor.h"
#include "support/altkey.h"
#include "support/envguard.h"
#include "support/fakeserialport.h"
#include "support/framedreception.h"
#include "support/modal.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace norvane;
using namespace norvane::station;
using norvane::test::FakeSerialPort;

namespace {

// Returns an empty array when the file cannot be opened, so a save that wrote nothing shows up as
// a mismatch.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A machine with DC2 and DC4 framing and LF line ends, the inbox and the
// program directory in a scratch folder, and the window on a fake port.
struct Rig
{
    test::ScratchDir dir;
    // Members are built in declaration order, so dir already exists when this guard reads its
    // path, and NORVANE_DIR is set before the window is created.
    test::EnvGuard programDir{"NORVANE_DIR", dir.path().toLocal8Bit()};
    // Records each dialog as a "kind: text" line in shown and answers questions from answers.
    test::RecordingDialogs dialogs;
    StationState state;
    QWidget mainWindow;
    FakeSerialPort ep;
    // Created in the constructor, after state has been filled, because TEForm takes the state, the
    // main window and the port.
    std::unique_ptr<TEForm> form;

    Rig()
    {
        // The inbox path ends with a slash because the tests build file paths by appending names
        // to it.
        state.Suite.DirInbox = dir.mkdir(QStringLiteral("inbox")) + QLatin1Char('/');
        TransferSettings &s = state.Settings;
        test::receiveFramedByDc2Dc4(s, 9600);
        // "nc" is the extension that the save dialog offers in its own filter.
        s.mESUFFIX = QStringLiteral("nc");
        form = std::make_unique<TEForm>(state, &mainWindow, ep);
    }

    void show()
    {
        form->show();
        // Waits until the window is exposed so that the key and mouse input in the tests reaches
        // it.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // "+" for an enabled button: Starten, Stoppen, Speichern, Ostrimel, Beenden.
    QString buttons() const
    {
        // For example, "+---+" means that Starten and Beenden are enabled and the other three are
        // disabled.
        QString marks;
        for (const QPushButton *b : {form->Starten, form->Stoppen, form->Speichern, form->Ostrimel, form->Beenden})
            marks += b->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        return marks;
    }
    QString status() const { return form->Status->currentMessage(); }
    QByteArray text() const { return form->Empfangsbuffer->Text(); }
};

// Lists each action as text|shortcut, adds |off for a disabled one and gives "-" for a separator;
// "&Speichern ...||off" is a disabled item without a shortcut.
QStringList menuItems(const QMenu *menu)
{
    QStringList items;
    for (const QAction *a : menu->actions()) {
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') + a->shortcut().toString()
                                         + (a->isEnabled() ? QString() : QStringLiteral("|off")));
    }
    return items;
}

} // namespace

class TstReceiveWindow : public QObject
{
    Q_OBJECT

private slots:
    // The window manager closes the window while one of its menus is open:
    // the menu goes with it and holds the pointer no longer.
    void anOpenMenuGoesWithTheWindow_data()
    {
        QTest::addColumn<int>("menu");
        QTest::newRow("Datei") << 0;
        QTest::newRow("Bearbeiten") << 1;
    }
    void anOpenMenuGoesWithTheWindow()
    {
        QFETCH(int, menu);
        Rig rig;
        rig.mainWindow.show();
        rig.show();
        TEForm &f = *rig.form;
        QMenu *open = f.Hauptmenue->actions().at(menu)->menu();
        // setActiveAction opens the menu as a click on the menu bar would, making it the active
        // popup.
        f.Hauptmenue->setActiveAction(f.Hauptmenue->actions().at(menu));
        QTRY_COMPARE(QApplication::activePopupWidget(), open);

        QCloseEvent windowSystemClose;
        // The close event is sent to the window handle, as the window system would send it, not
        // through QWidget::close.
        QApplication::sendEvent(f.windowHandle(), &windowSystemClose);
        QVERIFY(!f.isVisible());
        QVERIFY(!open->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    // The port goes away while the window waits: the status says so, and
    // "Starten" opens the port again before it waits, or says that it
    // cannot, instead of waiting on a closed port.
    void startenAfterThePortWentAway()
    {
        Rig rig;
        rig.show();
        TEForm &f = *rig.form;
        QCOMPARE(rig.status(), QStringLiteral("Com-Port geöffnet"));
        // vanish takes the fake port away; the window shows the port's message and a closed
        // status.
        rig.ep.vanish();
        QCOMPARE(rig.status(), QStringLiteral("Com-Port geschlossen"));
        QCOMPARE(rig.dialogs.shown, QStringList{"message: device gone"});

        // While the port refuses to open, Starten reports the error and leaves the window idle
        // with only Starten and Beenden enabled.
        rig.ep.openable = false;
        f.Starten->click();
        QCOMPARE(rig.dialogs.shown.last(), QStringLiteral("error: Achtung, keine Verbindung möglich!"));
        QCOMPARE(rig.status(), QStringLiteral("Keine Verbindung möglich!"));
        QCOMPARE(rig.buttons(), QStringLiteral("+---+"));
        QVERIFY(!f.Rx().RxReceiving());

        rig.ep.openable = true;
        f.Starten->click();
        QVERIFY(rig.ep.Active());
        QCOMPARE(rig.status(), QStringLiteral("Warte ..."));
        QCOMPARE(rig.buttons(), QStringLiteral("-+--+"));
        // LF line ends arrive as CR LF, and the stop character ends the reception with a count of
        // two.
        rig.ep.receive("N1\nN2\n\x14");
        QVERIFY(rig.text().startsWith("N1\r\nN2\r\n"));
        QCOMPARE(rig.status(), QStringLiteral("Übertragung beendet! Zeilen: 2"));
    }

    void design()
    {
        Rig rig;
        TEForm &f = *rig.form;
        QCOMPARE(f.windowTitle(), QStringLiteral("Empfang"));
        QVERIFY(f.windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(f.Starten->text(), QStringLiteral("Sta&rten"));
        QCOMPARE(f.Stoppen->text(), QStringLiteral("Sto&ppen"));
        QCOMPARE(f.Speichern->text(), QStringLiteral("&Speichern"));
        QCOMPARE(f.Ostrimel->text(), QStringLiteral("&Ostrimel"));
        QCOMPARE(f.Beenden->text(), QStringLiteral("&Beenden"));
        QCOMPARE(rig.buttons(), QStringLiteral("+---+"));

        const QList<QAction *> top = f.Hauptmenue->actions();
        QCOMPARE(top.size(), 3);
        QCOMPARE(top[0]->text(), QStringLiteral("&Datei"));
        QCOMPARE(menuItems(top[0]->menu()), (QStringList{"&Speichern ...||off", "-", "&Beenden|"}));
        QCOMPARE(top[1]->text(), QStringLiteral("&Bearbeiten"));
        QCOMPARE(menuItems(top[1]->menu()),
                 (QStringList{"&Rückgängig|Ctrl+Z", "-", "&Ausschneiden|Ctrl+X", "&Kopieren|Ctrl+C",
                              "&Einfügen|Ctrl+V", "-", "Alles markieren|Ctrl+A", "-", "Debugmodus|"}));
        QVERIFY(f.Debugmodus->isCheckable());
        QVERIFY(!f.Debugmodus->isChecked());
        // The third top-level entry is a plain action without a menu; triggering it shows and
        // hides the modem panel.
        QCOMPARE(top[2], f.Status1);
        QCOMPARE(top[2]->text(), QStringLiteral("&Status"));
        QVERIFY(!top[2]->menu());
        QCOMPARE(f.Empfangsbuffer->contextMenuPolicy(), Qt::PreventContextMenu);

        rig.show();
        QVERIFY(f.Modempanel->isHidden());
        f.Status1->trigger();
        QVERIFY(f.Modempanel->isVisible());
        // The panel is placed between the buffer and the status bar.
        QVERIFY(f.Modempanel->y() > f.Empfangsbuffer->y());
        QVERIFY(f.Modempanel->y() < f.Status->y());
        f.Status1->trigger();
        QVERIFY(f.Modempanel->isHidden());
    }

    // Received characters light RxD until the blink tick has seen them; the
    // panel stays shown for the next showing, whose lamps start from rest.
    void lampsFollowThePort()
    {
        Rig rig;
        rig.show();
        TEForm &f = *rig.form;
        f.Status1->trigger();
        // The reference to the lamps stays valid across the close and the next showing further
        // down.
        const ModemLamps &lamps = f.Modempanel->Lamps();
        QCOMPARE(lamps.Image(Led::DSR), LedPicture::GreenLit);
        rig.ep.receive("\x12G0 X1\n");
        // RxD lights at once on receipt and goes dark after a blink tick; two seconds bounds the
        // wait.
        QCOMPARE(lamps.Image(Led::RxD), LedPicture::GreenLit);
        QTRY_COMPARE_WITH_TIMEOUT(lamps.Image(Led::RxD), LedPicture::GreenDark, 2000);

        // Data arrives right before the close, so the next showing must bring RxD back to dark by
        // itself.
        rig.ep.receive("G0 X2\n");
        rig.dialogs.answers = {true};
        f.close();
        rig.show();
        QVERIFY(f.Modempanel->isVisible());
        QCOMPARE(lamps.Image(Led::RxD), LedPicture::GreenDark);
    }

    void showing_data()
    {
        QTest::addColumn<int>("portType");
        QTest::addColumn<bool>("openable");
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QStringList>("shown");
        // Automatic start only waits when the port has opened; type 2 shows its message, leaves
        // the status empty and does not start.
        QTest::newRow("opened") << 0 << true << false << "Com-Port geöffnet" << "+---+" << QStringList();
        QTest::newRow("opened, automatic start") << 0 << true << true << "Warte ..." << "-+--+" << QStringList();
        QTest::newRow("port switch, automatic start") << 1 << true << true << "Warte ..." << "-+--+" << QStringList();
        QTest::newRow("not opened: no automatic start")
            << 0 << false << true << "Keine Verbindung möglich!" << "+---+"
            << QStringList{"error: Achtung, keine Verbindung möglich!"};
        QTest::newRow("multiport type B") << 2 << true << true << "" << "+---+"
                                          << QStringList{"message: Multiport Typ B noch nicht unterstützt!"};
    }
    void showing()
    {
        QFETCH(int, portType);
        QFETCH(bool, openable);
        QFETCH(bool, autoStart);
        QFETCH(QString, status);
        QFETCH(QString, buttons);
        QFETCH(QStringList, shown);

        Rig rig;
        rig.state.PortType = portType;
        // RxENDE is set to 0 so the test can see that a showing sets it back to 13.
        rig.state.Settings.RxENDE = 0;
        rig.state.Settings.RxAUTO = autoStart;
        rig.state.Settings.mNUMMER = QStringLiteral("2");
        rig.ep.openable = openable;
        rig.show();
        QCOMPARE(rig.status(), status);
        QCOMPARE(rig.buttons(), buttons);
        QCOMPARE(rig.dialogs.shown, shown);
        QCOMPARE(rig.state.Settings.RxENDE, quint8(13));
        // The port is active only when it opened and the type is not 2.
        QCOMPARE(rig.ep.Active(), openable && portType != 2);
    }

    // A reception stopped by the machine after two lines in a fresh window.
    void receptionFillsTheBuffer()
    {
        Rig rig;
        rig.show();
        // Data before the start character is dropped. After it, "N10 G0" is a whole line while
        // "N2" is still pending, so the count reads 1 and only Stoppen is enabled.
        rig.ep.receive("N0\n\x12N10 G0\nN2");
        QCOMPARE(rig.buttons(), QStringLiteral("-+---"));
        QCOMPARE(rig.status(), QStringLiteral("Zeilen: 1"));
        // The explicit length keeps the zero byte, which the buffer keeps as well. With the final
        // empty line added by the stop character the text is 8 + 9 + 2 = 19 bytes.
        rig.ep.receive(QByteArray("0 X\xe4\0\n\x14", 8));
        QCOMPARE(rig.text(), QByteArray("N10 G0\r\nN20 X\xe4\0\r\n\r\n", 19));
        QCOMPARE(rig.status(), QStringLiteral("Übertragung beendet! Zeilen: 2"));
        // After the stop only Stoppen is off; the text counts as unsaved, yet the menu's save item
        // is still off.
        QCOMPARE(rig.buttons(), QStringLiteral("+-+++"));
        QVERIFY(!rig.form->Speichernunter1->isEnabled());
        QVERIFY(!rig.form->Rx().RxSaved());
    }

    // Minimising and restoring the window in the middle of a reception is
    // no new showing: the buffer, the count, the lamps and the port stay.
    void restoreKeepsTheReception()
    {
        Rig rig;
        rig.show();
        rig.form->Status1->trigger();
        // Sets the fake's input lines, so that the CTS lamp has a state that the restore must
        // keep.
        rig.ep.setInputLines(true, false, false, false);
        rig.ep.receive("\x12N10 G0\nN2");
        const QByteArray text = rig.text();
        const QString status = rig.status();
        const QStringList portActions = rig.ep.actions();
        const LedPicture cts = rig.form->Modempanel->Lamps().Image(Led::CTS);
        rig.form->showMinimized();
        QTRY_VERIFY(rig.form->isMinimized());
        rig.form->showNormal();
        QTRY_VERIFY(!rig.form->isMinimized());
        QCOMPARE(rig.text(), text);
        QCOMPARE(rig.status(), status);
        QCOMPARE(rig.ep.actions(), portActions);
        QCOMPARE(rig.form->Modempanel->Lamps().Image(Led::CTS), cts);
        // The pending "N2" is completed by "0", and the count stays at 2 with the final empty line
        // added.
        rig.ep.receive("0\n\x14");
        QCOMPARE(rig.text(), QByteArray("N10 G0\r\nN20\r\n\r\n"));
        QCOMPARE(rig.status(), QStringLiteral("Übertragung beendet! Zeilen: 2"));
    }

    void operatorEdits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("buttons");  // after the edit; empty: unchanged
        // Typing, cut, paste and undo count as edits: the save button and the menu item turn on
        // and the text becomes unsaved. Copy and select all change nothing.
        QTest::newRow("typing") << "type" << "+-+++";
        QTest::newRow("cut") << "cut" << "+-+++";
        QTest::newRow("paste") << "paste" << "+-+++";
        // The undo row runs inside a reception started again with StartenClick, so Stoppen is
        // enabled as well.
        QTest::newRow("undo, during a reception") << "undo" << "-++++";
        QTest::newRow("copy") << "copy" << "";
        QTest::newRow("select all") << "selectall" << "";
    }
    void operatorEdits()
    {
        QFETCH(QString, edit);
        QFETCH(QString, buttons);

        Rig rig;
        rig.show();
        // Start and stop only: one empty line, nothing to save yet.
        rig.ep.receive("\x12\x14");
        QCOMPARE(rig.text(), QByteArray("\r\n"));
        QVERIFY(rig.form->Rx().RxSaved());
        // The typed "X" gives undo an edit to revert before the restart.
        if (edit == "undo") {
            QTest::keyClicks(rig.form->Empfangsbuffer, "X");
            rig.form->StartenClick();  // saving off again
        }
        const QString before = rig.buttons();
        const bool menuBefore = rig.form->Speichernunter1->isEnabled();
        if (edit == "type") {
            QTest::keyClicks(rig.form->Empfangsbuffer, "N");
        } else if (edit == "cut") {
            rig.form->Allesmarkieren1->trigger();
            rig.form->Ausschneiden1->trigger();
            QCOMPARE(rig.text(), QByteArray());
        } else if (edit == "paste") {
            QApplication::clipboard()->setText(QStringLiteral("N1"));
            rig.form->Einfgen1->trigger();
            QCOMPARE(rig.text(), QByteArray("N1\r\n"));
        } else if (edit == "undo") {
            rig.form->Rckgngig1->trigger();
            QCOMPARE(rig.text(), QByteArray("\r\n"));
        } else if (edit == "copy") {
            rig.form->Allesmarkieren1->trigger();
            rig.form->Kopieren1->trigger();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\r\n"));
        } else if (edit == "selectall") {
            rig.form->Allesmarkieren1->trigger();
        }
        // An empty expected string means that the buttons, the menu item and the saved flag must
        // stay as they were.
        if (!buttons.isEmpty()) {
            QCOMPARE(rig.buttons(), buttons);
            QVERIFY(rig.form->Speichernunter1->isEnabled());
            QVERIFY(!rig.form->Rx().RxSaved());
        } else {
            QCOMPARE(rig.buttons(), before);
            QCOMPARE(rig.form->Speichernunter1->isEnabled(), menuBefore);
            QVERIFY(rig.form->Rx().RxSaved());
        }
    }

    // The clear at a showing empties the undo history: undo does nothing
    // and is no edit. The save menu item, once enabled, stays so.
    void nextShowing()
    {
        Rig rig;
        rig.show();
        // The typed text is unsaved, so the close asks its question; Debugmodus is switched on to
        // show that it survives the close.
        QTest::keyClicks(rig.form->Empfangsbuffer, "N10");
        rig.form->Debugmodus->trigger();
        rig.dialogs.answers = {true};
        rig.form->close();
        QVERIFY(!rig.form->isVisible());
        QCOMPARE(rig.dialogs.takeShown(), QStringList{"question: " + TEForm::CloseQuestion});

        rig.show();
        // The showing cleared the buffer along with its undo history.
        QVERIFY(rig.text().isEmpty());
        rig.form->Rckgngig1->trigger();
        QVERIFY(rig.text().isEmpty());
        QVERIFY(rig.form->Rx().RxSaved());
        QVERIFY(rig.form->Speichernunter1->isEnabled());
        QVERIFY(rig.form->Debugmodus->isChecked());
        rig.ep.receive("\x12G\n");
        // In debug mode each received byte is followed by its decimal code in brackets. The start
        // character is shown too, and the line still ends with CR LF.
        QCOMPARE(rig.text(), QByteArray("\x12(18)G(71)\n(10)\r\n"));
    }

    void closeQuestion()
    {
        Rig rig;
        rig.state.Cmd.CmdE = true;
        rig.mainWindow.show();
        rig.show();
        rig.ep.receive("\x12N10\n");
        // During a reception Beenden is disabled, so only the menu item or a close can end the
        // window.
        QVERIFY(!rig.form->Beenden->isEnabled());

        // Escape does not close; the menu item does, after the question.
        QTest::keyClick(rig.form.get(), Qt::Key_Escape);
        QVERIFY(rig.form->isVisible());
        // The first answer is no: the window, the port and the main window all stay, and the
        // reception goes on.
        rig.dialogs.answers = {false};
        rig.form->Beenden1->trigger();
        QVERIFY(rig.form->isVisible());
        QVERIFY(rig.ep.Active());
        QVERIFY(rig.mainWindow.isVisible());
        rig.ep.receive("N20\n");
        QCOMPARE(rig.status(), QStringLiteral("Zeilen: 2"));  // the reception goes on

        rig.dialogs.answers = {true};
        rig.form->close();
        QVERIFY(!rig.form->isVisible());
        QVERIFY(!rig.ep.Active());
        QVERIFY(!rig.mainWindow.isVisible());  // automatic mode ends with the window
        // Two questions, one for the refused menu close and one for close(); Escape asked nothing.
        QCOMPARE(rig.dialogs.shown, QStringList(2, "question: " + TEForm::CloseQuestion));

        // Closed while receiving: the next showing keeps the buttons, the
        // reception is idle and waits for a start character.
        rig.show();
        QCOMPARE(rig.buttons(), QStringLiteral("-+---"));
        // Only the line after a new start character is taken; "N30" before it is dropped.
        rig.ep.receive("N30\n\x12N40\n");
        QCOMPARE(rig.text(), QByteArray("N40\r\n"));
    }

    void save()
    {
        Rig rig;
        rig.show();
        rig.ep.receive("\x12N10\nN20\n\x14");
        const QString inbox = rig.state.Suite.DirInbox;

        QString directory;
        QStringList filters;
        QString suffix;
        // The handler runs once the file dialog is shown modally; it records what the dialog
        // offers, then accepts the name typed into it.
        test::whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            directory = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            // What the operator types into the name field.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("prog"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        rig.form->Speichern->click();
        // The dialog opens in the inbox, and the typed name "prog" receives the default suffix
        // "nc".
        QCOMPARE(directory + QLatin1Char('/'), inbox);
        QCOMPARE(filters, (QStringList{"Eigene (*.nc)", "Alle (*.*)"}));
        QCOMPARE(suffix, QStringLiteral("nc"));
        QCOMPARE(readFile(inbox + "prog.nc"), QByteArray("N10\r\nN20\r\n\r\n"));
        QVERIFY(rig.form->Rx().RxSaved());
        QCOMPARE(rig.buttons(), QStringLiteral("+-+++"));
        QCOMPARE(rig.status(), QStringLiteral("Übertragung beendet! Zeilen: 2"));

        // The next save offers the same file; a machine directory that does
        // not exist is reported first. Cancelling changes nothing.
        rig.state.Settings.mEINGANG = rig.dir.path(QStringLiteral("lathe"));
        QTest::keyClicks(rig.form->Empfangsbuffer, "X");
        QStringList offered;
        test::whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            offered = dialog->selectedFiles();
            dialog->reject();
        });
        rig.form->Speichernunter1->trigger();
        QCOMPARE(offered, QStringList{inbox + "prog.nc"});
        QCOMPARE(rig.dialogs.shown, QStringList{"message: Fehler im Maschinenprofil:\n\rVerzeichnis ["
                                                + rig.state.Settings.mEINGANG + "] existiert nicht!"});
        // Cancelling leaves the edit unsaved and the file as it was first saved.
        QVERIFY(!rig.form->Rx().RxSaved());
        QCOMPARE(readFile(inbox + "prog.nc"), QByteArray("N10\r\nN20\r\n\r\n"));
    }

    // The filters list files as on Windows: "*." the names without an
    // extension, "*.*" every file, the machine's own extension in any case;
    // choosing one leaves the name typed alone.
    void saveDialogFilters_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("listed");
        // Folders such as "unterordner" stay listed under each of the filters.
        const QStringList all{"a.b.nc", "notiz.txt", "ohne", "PROG.NC", "TEIL", "teil.nc", "unterordner"};
        QTest::newRow("*. without a suffix") << "" << 0 << QStringList{"ohne", "TEIL", "unterordner"};
        QTest::newRow("*.* without a suffix") << "" << 1 << all;
        QTest::newRow("*.nc") << "nc" << 0 << QStringList{"a.b.nc", "PROG.NC", "teil.nc", "unterordner"};
        QTest::newRow("*.* with a suffix") << "nc" << 1 << all;
    }
    void saveDialogFilters()
    {
        QFETCH(QString, suffix);
        QFETCH(int, choice);
        QFETCH(QStringList, listed);

        Rig rig;
        rig.state.Settings.mESUFFIX = suffix;
        // The files are written into the inbox before the showing, so the dialog lists them.
        for (const char *name : {"a.b.nc", "notiz.txt", "ohne", "PROG.NC", "TEIL", "teil.nc"})
            rig.dir.write(QStringLiteral("inbox/") + QLatin1String(name), "N1\r\n");
        rig.dir.mkdir(QStringLiteral("inbox/unterordner"));
        rig.show();
        rig.ep.receive("\x12N10\n\x14");

        QStringList filters;
        QStringList names;
        QString typed;
        test::whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            filters = dialog->nameFilters();
            // The operator types a name, then picks the filter from the list.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            name->setText(QStringLiteral("teil.nc"));
            auto *choices = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            choices->setFocus();
            // Each Down key moves one filter down: 0 keeps the own filter and 1 picks "Alle
            // (*.*)".
            for (int i = 0; i < choice; ++i)
                QTest::keyClick(choices, Qt::Key_Down);
            typed = name->text();
            const auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
            const auto shown = [view] {
                QStringList list;
                const QAbstractItemModel *model = view->model();
                for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
                    list << model->index(row, 0, view->rootIndex()).data().toString();
                list.sort(Qt::CaseInsensitive);
                return list;
            };
            // The list view fills asynchronously. The wait's result is ignored so that a wrong
            // list shows up in the compare below instead.
            static_cast<void>(QTest::qWaitFor([&] { return shown() == listed; }, 5000));
            names = shown();
            dialog->reject();
        });
        rig.form->Speichern->click();
        QCOMPARE(filters, (QStringList{"Eigene (*." + suffix + ")", "Alle (*.*)"}));
        QCOMPARE(names, listed);
        QCOMPARE(typed, QStringLiteral("teil.nc"));
    }

    // The dialog asks before it replaces a file; "Nein" leaves the file and
    // the dialog open for another name or another answer.
    void replacingAFileAsks()
    {
        Rig rig;
        const QString file = rig.dir.write(QStringLiteral("inbox/prog.nc"), "alt\r\n");
        rig.show();
        rig.ep.receive("\x12N10\n\x14");

        QStringList questions;
        bool dialogStayed = false;
        QByteArray fileAfterNo;
        // The handlers are nested. The first box is answered No, and the dialog is then accepted
        // again from the queue. The second box records that the dialog stayed and that the file
        // was unchanged, then answers Yes.
        test::whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("prog"));
            test::whenModalShown<QMessageBox>([&, dialog](QMessageBox *no) {
                questions << no->text();
                test::whenModalShown<QMessageBox>([&, dialog](QMessageBox *yes) {
                    questions << yes->text();
                    dialogStayed = dialog->isVisible();
                    fileAfterNo = readFile(file);
                    yes->button(QMessageBox::Yes)->click();
                });
                no->button(QMessageBox::No)->click();
                // Queued so that the accept runs after the No box has closed and its event loop
                // has returned.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            });
            QMetaObject::invokeMethod(dialog, "accept");
        });
        rig.form->Speichern->click();
        QCOMPARE(questions.size(), 2);
        QVERIFY2(questions.first().contains(QStringLiteral("prog.nc")), qPrintable(questions.first()));
        QVERIFY(dialogStayed);
        QCOMPARE(fileAfterNo, QByteArray("alt\r\n"));
        // The old content is replaced only after the Yes answer.
        QCOMPARE(readFile(file), QByteArray("N10\r\n\r\n"));
        QVERIFY(rig.form->Rx().RxSaved());
    }

    // What the operator types is saved as Windows-1252 bytes.
    void typedTextIsSavedInWindows1252()
    {
        Rig rig;
        rig.show();
        rig.ep.receive("\x12N10\n\x14");
        // Row 0, column 3 is the end of "N10", where the typed characters go in.
        rig.form->Empfangsbuffer->setCursorPosition(0, 3);
        for (const QChar c : QStringLiteral(" €„ä")) {
            // Key events that carry only text let characters that are not on the keyboard layout
            // reach the editor.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(rig.form->Empfangsbuffer, &key);
        }
        test::whenModalShown<QFileDialog>([](QFileDialog *dialog) {
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("prog"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        rig.form->Speichern->click();
        QCOMPARE(readFile(rig.state.Suite.DirInbox + "prog.nc"), QByteArray("N10 \x80\x84\xe4\r\n\r\n"));
    }

    void handOver()
    {
        Rig rig;
        rig.show();
        rig.ep.receive("\x12N10\n\x14");
        // The hand-over file lies in the directory named by NORVANE_DIR.
        const QString kiro = rig.dir.path(QStringLiteral("Kiro.tmp"));

        // Not saved and "&Nein": the file is written, the window stays.
        rig.dialogs.answers = {false};
        rig.form->Ostrimel->click();
        QCOMPARE(readFile(kiro), QByteArray("N10\r\n\r\n"));
        QVERIFY(rig.form->isVisible());
        rig.dialogs.answers = {false};
        rig.form->Beenden->click();
        QVERIFY(rig.form->isVisible());
        // takeShown returns the record and empties it, so the later checks start from nothing.
        QCOMPARE(rig.dialogs.takeShown(), QStringList(2, "question: " + TEForm::CloseQuestion));

        // Nothing unsaved: written and closed without a question, and in
        // automatic mode the program ends.
        rig.dialogs.answers = {true};
        rig.form->close();
        rig.state.Cmd.CmdE = true;
        rig.mainWindow.show();
        rig.show();
        // A restart keeps the empty line already in the buffer, so two stops leave "\r\n\r\n" with
        // nothing unsaved.
        for (int i = 0; i < 2; ++i) {
            rig.form->StartenClick();
            rig.ep.receive("\x14");
        }
        QVERIFY(rig.form->Rx().RxSaved());
        // Drops the question recorded by the close above.
        rig.dialogs.takeShown();
        rig.form->Ostrimel->click();
        QCOMPARE(readFile(kiro), QByteArray("\r\n\r\n"));
        QVERIFY(!rig.form->isVisible());
        QVERIFY(!rig.mainWindow.isVisible());
        QVERIFY(rig.dialogs.shown.isEmpty());
    }

    // A letter that an enabled button and a menu-bar item share belongs to
    // the button, at the first press; while the button is disabled the
    // menu-bar item takes it.
    void altLetters()
    {
        Rig rig;
        rig.show();
        TEForm &f = *rig.form;
        QVERIFY(QTest::qWaitForWindowActive(&f));
        rig.ep.receive("\x12N10\n");  // "&Speichern" and "&Beenden" off
        // While Beenden is disabled, Alt+B opens the Bearbeiten menu; Alt+S reaches the Status
        // entry and shows the panel.
        test::pressAlt(Qt::Key_B);
        QMenu *bearbeiten = f.Hauptmenue->actions().at(1)->menu();
        QTRY_COMPARE(QApplication::activePopupWidget(), bearbeiten);
        bearbeiten->close();
        test::pressAlt(Qt::Key_S);
        QVERIFY(f.Modempanel->isVisible());

        rig.ep.receive("\x14");
        QCOMPARE(rig.buttons(), QStringLiteral("+-+++"));
        bool saveOffered = false;
        test::whenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            saveOffered = true;
            dialog->reject();
        });
        // Speichern is enabled now, so Alt+S presses it and opens the file dialog instead of
        // toggling the panel.
        test::pressAlt(Qt::Key_S);
        QTRY_VERIFY_WITH_TIMEOUT(saveOffered, 1000);
        QVERIFY(f.Modempanel->isVisible());  // "&Status" untouched

        // The window manager gives the keyboard back; offscreen it stays
        // with the hidden dialog.
        f.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &f);
        rig.dialogs.answers = {true};
        // Alt+B now goes to the enabled Beenden, and the close question is answered yes.
        test::pressAlt(Qt::Key_B);
        QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 1000);
        QCOMPARE(rig.dialogs.shown, QStringList{"question: " + TEForm::CloseQuestion});
    }

    // After a reception that the machine ended, Alt with a letter or a digit
    // that no button takes types nothing into the received program; AltGr
    // still types.
    void altKeysTypeNothing()
    {
        Rig rig;
        rig.show();
        TEForm &f = *rig.form;
        QVERIFY(QTest::qWaitForWindowActive(&f));
        rig.ep.receive("\x12G21\n\x14");
        QVERIFY(!f.Stoppen->isEnabled());
        // A click near the top right of the viewport gives the editor the focus.
        QTest::mouseClick(f.Empfangsbuffer->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(f.Empfangsbuffer->viewport()->width() - 5, 5));
        QCOMPARE(QApplication::focusWidget(), f.Empfangsbuffer);
        // P is the letter of the disabled Stoppen, while X and 7 belong to no button; none of them
        // may type into the text.
        for (Qt::Key key : {Qt::Key_P, Qt::Key_X, Qt::Key_7})
            test::pressAlt(key);
        QCOMPARE(rig.text(), QByteArray("G21\r\n\r\n"));
        QVERIFY(!f.Speichernunter1->isEnabled());  // no edit

        // GroupSwitchModifier stands for AltGr here, which must still type.
        QTest::keyClick(f.Empfangsbuffer, Qt::Key_At, Qt::GroupSwitchModifier);
        QVERIFY(rig.text().contains('@'));
    }

    void handOverFails()
    {
        Rig rig;
        // NORVANE_DIR now names a directory that does not exist, so Kiro.tmp cannot be created.
        test::EnvGuard missing("NORVANE_DIR", rig.dir.path(QStringLiteral("gone/")).toLocal8Bit());
        rig.show();
        rig.ep.receive("\x12N10\n\x14");
        rig.form->Ostrimel->click();
        // The failure is shown as an exception dialog; the window stays open and the text stays
        // unsaved.
        QCOMPARE(rig.dialogs.shown,
                 QStringList{"exception: Datei " + rig.dir.path(QStringLiteral("gone/Kiro.tmp"))
                             + " kann nicht erstellt werden."});
        QVERIFY(rig.form->isVisible());
        QVERIFY(!rig.form->Rx().RxSaved());
    }
};

QTEST_MAIN(TstReceiveWindow)
#include "tst_receivewindow.moc"
