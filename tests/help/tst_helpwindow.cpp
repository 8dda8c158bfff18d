/*
 * Tests the help window TFHelp through its widgets: showing the index, drawing titles red, opening
 * documents by double click or Enter with and without Ctrl, the edit mode behind left Ctrl and
 * Schließen, saving, and opening the help folder. init builds a fresh program folder holding the
 * fixture index and the Word template, and points NORVANE_DIR at it. It also installs
 * RecordingDialogs and a RecordingOpener, so messages and URLs are recorded instead of shown;
 * cleanup drops them in reverse order. The left and right Ctrl keys are told apart by X11 keycode
 * and keysym sent in synthetic key events, and IsKeyDown(VK_LCONTROL) reports the left key as the
 * window tracked it.
 */
#include "help/flatbutton.h"
#include "help/helplist.h"
#include "help/keystate.h"
#include "help/nchelp.h"
#include "platform/dialogs.h"
#include "recordingopener.h"
#include "support/envguard.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

using namespace norvane;
using namespace norvane::help;

namespace {

// X11 keycodes and keysyms of the two Ctrl keys.
struct CtrlKey
{
    // X11 keycode; 0 in the data rows means none is given.
    quint32 scanCode;
    // X11 keysym; 0 likewise means none.
    quint32 virtualKey;
};
constexpr CtrlKey kLeftCtrl{37, 0xffe3};
constexpr CtrlKey kRightCtrl{105, 0xffe4};

void sendCtrl(QWidget *target, CtrlKey key, QEvent::Type type)
{
    // A press carries ControlModifier and a release does not. sendEvent delivers at once, so the
    // key state is set before the next line runs.
    QKeyEvent event(type, Qt::Key_Control, type == QEvent::KeyPress ? Qt::ControlModifier : Qt::NoModifier,
                    key.scanCode, key.virtualKey, 0);
    QApplication::sendEvent(target, &event);
}

// Windows-1252, with every kind of line end.
const QByteArray kIndex = "Erste Schritte;Start\r\n"
                          "-St\xf6rungen;Stoerung\r"
                          "Kapitel\n"
                          "A;b;c\r\n";

// What the window system delivers for a double click: a click, then the
// double click event. The first press, made with Ctrl, must not take back the
// selection.
void doubleClick(QWidget *viewport, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    // The single click comes first so the selection code sees the Ctrl press before the double
    // click.
    QTest::mouseClick(viewport, Qt::LeftButton, modifiers, pos);
    QTest::mouseDClick(viewport, Qt::LeftButton, modifiers, pos);
}

QStringList titles(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TstHelpWindow : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init and cleanup can make them anew for each test function.
    std::unique_ptr<test::ScratchDir> m_dir;
    std::unique_ptr<test::EnvGuard> m_programDir;
    std::unique_ptr<test::RecordingDialogs> m_dialogs;
    std::unique_ptr<test::RecordingOpener> m_opener;

    QString help(const QString &name) const { return m_dir->path("hilfe/") + name; }

    // A shown window on the fixture index, the left Ctrl key up.
    std::unique_ptr<TFHelp> openWindow()
    {
        // No parent: the returned unique_ptr owns the window and destroys it at the end of the
        // test.
        auto w = std::make_unique<TFHelp>(nullptr);
        w->SetTopic(QStringLiteral("norvane"));
        w->show();
        // The left Ctrl state is kept process-wide, through LeftCtrlKey::instance(), so a release
        // here makes each test start with the key up, whatever the test before left behind.
        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyRelease);
        return w;
    }

    QPoint entry(const TFHelp &w, int row) const
    {
        // The centre of a row's rectangle is where clicks land.
        return w.helplist->visualItemRect(w.helplist->item(row)).center();
    }

private slots:
    void initTestCase() { platform::setApplicationTitle(QStringLiteral("Norvane")); }

    void init()
    {
        m_dir = std::make_unique<test::ScratchDir>();
        m_programDir = std::make_unique<test::EnvGuard>("NORVANE_DIR", m_dir->path().toLocal8Bit());
        m_dialogs = std::make_unique<test::RecordingDialogs>();
        m_opener = std::make_unique<test::RecordingOpener>();
        // kIndex mixes CR LF, a lone CR and a lone LF, so the window's split is exercised on every
        // kind of line end.
        m_dir->write("hilfe/norvane.txt", kIndex);
        m_dir->write("hilfe/_Vorlage.doc", "template");
    }

    void cleanup()
    {
        // Reverse order of init: the opener hands back the previous desktop opener before the
        // folders go.
        m_opener.reset();
        m_dialogs.reset();
        m_programDir.reset();
        m_dir.reset();
    }

    void showsTheIndex()
    {
        auto w = openWindow();
        QCOMPARE(HelpFile, help("norvane.txt"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Hilfe"));
        QCOMPARE(w->size(), QSize(310, 339));
        QCOMPARE(w->BClose->text(), QStringLiteral("Schließen"));
        // The list shows only the titles: "A;b;c" shows as "A", and the leading '-' stays in the
        // text.
        QCOMPARE(titles(w->helplist), (QStringList{"Erste Schritte", "-Störungen", "Kapitel", "A"}));
        // The editor holds the lines joined by LF, with an LF after the last, whatever line ends
        // the file used.
        QCOMPARE(w->helpmemo->toPlainText(),
                 QStringLiteral("Erste Schritte;Start\n-Störungen;Stoerung\nKapitel\nA;b;c\n"));
        // Nothing is selected when the window opens.
        QCOMPARE(w->SelectedIndex(), -1);
        QVERIFY(w->BClose->isVisible());
        QVERIFY(!w->helpmemo->isVisible() && !w->BSave->isVisible() && !w->BDir->isVisible());
        QVERIFY(m_dialogs->shown.isEmpty());

        // Escape is no way out.
        QTest::keyClick(w->helplist, Qt::Key_Escape);
        QVERIFY(w->isVisible());
    }

    void entriesDrawnRed()
    {
        auto w = openWindow();
        const QPalette palette = w->helplist->palette();
        // Counts strongly red pixels, red at least 200 with green and blue at most 60, inside the
        // row's rectangle.
        auto redPixels = [&](int row) {
            const QImage image = w->helplist->viewport()->grab().toImage();
            const QRect rect = w->helplist->visualItemRect(w->helplist->item(row));
            int count = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    count += c.red() >= 200 && c.green() <= 60 && c.blue() <= 60;
                }
            }
            return count;
        };
        // Samples one pixel near the row's right edge, two pixels in, for the row's background
        // colour.
        auto background = [&](int row) {
            const QRect rect = w->helplist->visualItemRect(w->helplist->item(row));
            return w->helplist->viewport()->grab().toImage().pixelColor(rect.right() - 2, rect.center().y());
        };

        // Waits until the window is shown, so that grab renders the real list.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The "-Störungen" row is drawn red on the plain Base colour; row 0 has no red at all.
        QVERIFY(redPixels(1) > 0);
        QCOMPARE(redPixels(0), 0);
        QCOMPARE(background(1), palette.color(QPalette::Base));

        // Selected, the red row stays red on the Highlight colour.
        w->helplist->setCurrentRow(1);
        QVERIFY(redPixels(1) > 0);
        QCOMPARE(background(1), palette.color(QPalette::Highlight));
        w->helplist->setCurrentRow(0);
        QCOMPARE(redPixels(0), 0);
        QCOMPARE(background(0), palette.color(QPalette::Highlight));
    }

    void opensDocuments_data()
    {
        QTest::addColumn<QString>("gesture");   // "double click" or "Enter"
        QTest::addColumn<int>("row");           // selected first, -1: none
        QTest::addColumn<QString>("ctrl");      // "", "left", "right"
        QTest::addColumn<QString>("opened");    // below hilfe/, empty: nothing

        QTest::newRow("double click: PDF") << "double click" << 0 << "" << "Start.pdf";
        QTest::newRow("left Ctrl: Word form") << "double click" << 0 << "left" << "Start.doc";
        QTest::newRow("right Ctrl: PDF") << "double click" << 0 << "right" << "Start.pdf";
        QTest::newRow("Enter: PDF") << "Enter" << 0 << "" << "Start.pdf";
        // Only the double click takes the Word form; Enter opens the PDF even with left Ctrl down.
        QTest::newRow("Enter with left Ctrl: PDF") << "Enter" << 0 << "left" << "Start.pdf";
        QTest::newRow("Enter, nothing selected") << "Enter" << -1 << "" << "";
        // "Kapitel" names no document, so nothing opens even with left Ctrl.
        QTest::newRow("title without document") << "double click" << 2 << "left" << "";
        QTest::newRow("semicolons in the document") << "double click" << 3 << "" << "b;c.pdf";
        QTest::newRow("red title") << "Enter" << 1 << "" << "Stoerung.pdf";
    }

    void opensDocuments()
    {
        QFETCH(QString, gesture);
        QFETCH(int, row);
        QFETCH(QString, ctrl);
        QFETCH(QString, opened);

        auto w = openWindow();
        QWidget *viewport = w->helplist->viewport();
        if (row >= 0)
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, entry(*w, row));
        if (ctrl == QLatin1String("left"))
            sendCtrl(w->helplist, kLeftCtrl, QEvent::KeyPress);
        else if (ctrl == QLatin1String("right"))
            sendCtrl(w->helplist, kRightCtrl, QEvent::KeyPress);
        // Either Ctrl key sets the modifier, so the window must tell left from right by the key
        // state that sendCtrl recorded.
        const Qt::KeyboardModifiers modifiers = ctrl.isEmpty() ? Qt::NoModifier : Qt::ControlModifier;

        if (gesture == QLatin1String("Enter"))
            QTest::keyClick(w->helplist, Qt::Key_Return, modifiers);
        else
            doubleClick(viewport, modifiers, entry(*w, row));

        QCOMPARE(m_opener->openedFiles(), opened.isEmpty() ? QStringList() : QStringList{help(opened)});
        // Start.doc exists only when the Word form was opened, made from the template.
        QCOMPARE(QFile::exists(help("Start.doc")), opened == QLatin1String("Start.doc"));
        QVERIFY(w->isVisible());
        QVERIFY(m_dialogs->shown.isEmpty());
    }

    void editMode()
    {
        auto w = openWindow();

        // Schließen with the right Ctrl key would close; the left one edits.
        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyPress);
        // Left Ctrl together with Schließen switches to edit mode instead of closing.
        QTest::mouseClick(w->BClose, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(w->isVisible());
        QVERIFY(w->helpmemo->isVisible() && w->BSave->isVisible() && w->BDir->isVisible());
        // A second click while editing stays in edit mode.
        QTest::mouseClick(w->BClose, Qt::LeftButton, Qt::ControlModifier);  // changes nothing
        QVERIFY(w->helpmemo->isVisible() && w->BSave->isVisible());

        // Documents come from the editor's lines as they are now.
        QTextCursor cursor(w->helpmemo->document());
        cursor.insertText(QStringLiteral("Neu;Neu\n"));
        w->OpenHelpDocument(1, false);
        // A line past the editor's end opens nothing and shows no message.
        w->OpenHelpDocument(5, false);  // beyond the editor's last line
        QCOMPARE(m_opener->openedFiles(), QStringList{help("Start.pdf")});

        QTest::mouseClick(w->BSave, Qt::LeftButton);
        // Every line is saved with CR LF, including the last.
        QCOMPARE(contents(help("norvane.txt")),
                 QByteArray("Neu;Neu\r\nErste Schritte;Start\r\n-St\xf6rungen;Stoerung\r\nKapitel\r\nA;b;c\r\n"));
        // After the save the editor and Save hide, while the folder button stays visible.
        QVERIFY(!w->helpmemo->isVisible() && !w->BSave->isVisible());
        QVERIFY(w->BDir->isVisible());
        // The list keeps its old titles, yet row 0 opens Neu.pdf, because documents come from the
        // editor's text.
        QCOMPARE(titles(w->helplist), (QStringList{"Erste Schritte", "-Störungen", "Kapitel", "A"}));
        w->OpenHelpDocument(0, false);
        QCOMPARE(m_opener->openedFiles().last(), help("Neu.pdf"));

        // Back to editing: the editor still holds its text.
        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyPress);
        QTest::mouseClick(w->BClose, Qt::LeftButton, Qt::ControlModifier);
        QVERIFY(w->helpmemo->isVisible() && w->BSave->isVisible());
        QVERIFY(w->helpmemo->toPlainText().startsWith(QStringLiteral("Neu;Neu\n")));

        // Closing drops what was not saved.
        w->helpmemo->appendPlainText(QStringLiteral("verworfen"));
        // Releasing left Ctrl makes the next click on Schließen close the window.
        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyRelease);
        QTest::mouseClick(w->BClose, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QVERIFY(!contents(help("norvane.txt")).contains("verworfen"));
        QVERIFY(m_dialogs->shown.isEmpty());
    }

    void leftCtrlKey_data()
    {
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<quint32>("virtualKey");
        QTest::addColumn<bool>("left");

        // Left Ctrl is known by its keycode or its keysym alone; right Ctrl and an unknown key do
        // not count.
        QTest::newRow("left by keycode and keysym") << 37u << 0xffe3u << true;
        QTest::newRow("left by keysym") << 0u << 0xffe3u << true;
        QTest::newRow("left by keycode") << 37u << 0u << true;
        QTest::newRow("right by keycode and keysym") << 105u << 0xffe4u << false;
        QTest::newRow("right by keysym") << 0u << 0xffe4u << false;
        QTest::newRow("unknown") << 0u << 0u << false;
    }

    void leftCtrlKey()
    {
        QFETCH(quint32, scanCode);
        QFETCH(quint32, virtualKey);
        QFETCH(bool, left);

        auto w = openWindow();
        const CtrlKey key{scanCode, virtualKey};
        sendCtrl(w.get(), key, QEvent::KeyPress);
        QCOMPARE(IsKeyDown(VK_LCONTROL), left);
        QTest::mouseClick(w->BClose, Qt::LeftButton, Qt::ControlModifier);
        // Visible means the window entered edit mode; hidden means the click closed it.
        QCOMPARE(w->isVisible(), left);  // edit mode, or closed
        sendCtrl(w.get(), key, QEvent::KeyRelease);
        QVERIFY(!IsKeyDown(VK_LCONTROL));
    }

    void leftCtrlReleasedElsewhere()
    {
        auto w = openWindow();
        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyPress);
        QVERIFY(IsKeyDown(VK_LCONTROL));
        // The release went to another program; the next click tells.
        QTest::mouseClick(w->BClose, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!IsKeyDown(VK_LCONTROL));
        QVERIFY(!w->isVisible());
    }

    // The left Ctrl key went down while another program had the keyboard,
    // a PDF viewer opened from this list: the double click that comes back
    // with the Ctrl modifier asks the window system which key it is.
    void leftCtrlPressedElsewhere_data()
    {
        // With no query installed, the window gets no answer, and the test expects the left key to
        // be taken as down.
        QTest::addColumn<int>("answer");  // 1 left down, 0 not, -1 no answer (the offscreen platform)
        QTest::addColumn<QString>("opened");
        QTest::newRow("left Ctrl") << 1 << "Start.doc";
        QTest::newRow("right Ctrl") << 0 << "Start.pdf";
        QTest::newRow("no answer") << -1 << "Start.doc";
    }
    void leftCtrlPressedElsewhere()
    {
        QFETCH(int, answer);
        QFETCH(QString, opened);

        int asked = 0;
        if (answer >= 0) {
            // The query counts its calls; it is installed only when the row gives an answer.
            LeftCtrlKey::instance().setQuery([&]() -> std::optional<bool> {
                ++asked;
                return answer == 1;
            });
        }
        auto w = openWindow();
        QWidget *viewport = w->helplist->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, entry(*w, 0));
        doubleClick(viewport, Qt::ControlModifier, entry(*w, 0));
        // Cleared before the lambda's captures go out of scope, since the instance outlives the
        // test.
        LeftCtrlKey::instance().setQuery({});
        QCOMPARE(m_opener->openedFiles(), QStringList{help(opened)});
        // Asked only once, although both the click and the double click carry Ctrl.
        QCOMPARE(asked, answer >= 0 ? 1 : 0);  // once, until the key goes up
    }

    // Qt makes the first entry current, not selected, when the list gets the
    // keyboard; the first Down selects it.
    void firstDownSelectsTheFirstEntry()
    {
        auto w = openWindow();
        // The window must be active for the list to take the keyboard.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->helplist->setFocus();
        QTest::keyClick(w->helplist, Qt::Key_Down);
        QCOMPARE(w->SelectedIndex(), 0);
        QTest::keyClick(w->helplist, Qt::Key_Down);
        QCOMPARE(w->SelectedIndex(), 1);
    }

    void missingIndexThenCreated()
    {
        // The index is removed before the window opens, so loading it fails.
        QFile::remove(help("norvane.txt"));
        auto w = openWindow();
        // The failure reaches the operator as a message, with a full stop at its end.
        QCOMPARE(m_dialogs->takeShown(),
                 QStringList{"exception: Datei " + help("norvane.txt") + " kann nicht geöffnet werden."});
        QCOMPARE(w->helplist->count(), 0);
        QVERIFY(w->helpmemo->toPlainText().isEmpty());

        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyPress);
        // With left Ctrl down, Schließen opens the edit mode here as well.
        w->BClose->click();
        w->helpmemo->setPlainText(QStringLiteral("Übersicht;Uebersicht\nEnde"));
        w->BSave->click();
        // Ü is written back as Windows-1252, with CR LF between the lines and no line end after
        // the last.
        QCOMPARE(contents(help("norvane.txt")), QByteArray("\xdc" "bersicht;Uebersicht\r\nEnde"));
        QVERIFY(m_dialogs->shown.isEmpty());
    }

    void saveFailureKeepsEditing()
    {
        auto w = openWindow();
        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyPress);
        w->BClose->click();
        // With the help folder gone, the save cannot create the file.
        QVERIFY(QDir(m_dir->path("hilfe")).removeRecursively());
        w->BSave->click();
        QCOMPARE(m_dialogs->takeShown(),
                 QStringList{"exception: Datei " + help("norvane.txt") + " kann nicht erstellt werden."});
        // A failed save stays in edit mode, so the text is not lost.
        QVERIFY(w->helpmemo->isVisible() && w->BSave->isVisible());
    }

    void dirOpensTheHelpFolder()
    {
        auto w = openWindow();
        sendCtrl(w.get(), kLeftCtrl, QEvent::KeyPress);
        w->BClose->click();
        w->BDir->click();
        // Dir hands the help folder, with its trailing slash, to the desktop.
        QCOMPARE(m_opener->openedFiles(), QStringList{m_dir->path("hilfe/")});

        // When the opener reports failure, a message is shown and the window stays open.
        m_opener->result = false;
        w->BDir->click();
        QCOMPARE(m_dialogs->takeShown(),
                 QStringList{"exception: Cannot open " + m_dir->path("hilfe/") + " in the file manager."});
        QVERIFY(w->isVisible());
    }
};

QTEST_MAIN(TstHelpWindow)
#include "tst_helpwindow.moc"
