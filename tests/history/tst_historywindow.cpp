/*
 * Tests the history window against a scratch directory. Each test writes a History.dat into its
 * "tel var/" subdirectory and uses a REGEDIT4 file, named by NORVANE_REGISTRY, to point the
 * registry's Main value at that directory. It then opens the window as a child of a plain QWidget.
 * The tests check the grid's rows, colours and widths, the button states, the file after Löschen
 * or Aufräumen, and what reaches the recording target, the launcher and the dialogs. init rebuilds
 * all per-test state, and cleanup deletes leftover windows and fails the test if any dialog was
 * shown but not taken.
 */
#include "help/flatbutton.h"
#include "history/nchistory.h"
#include "history/sendfiletarget.h"
#include "history/stringaligngrid.h"
#include "platform/appexec.h"
#include "platform/dialogs.h"
#include "support/envguard.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QtTest>

using namespace norvane;
using namespace norvane::history;

namespace {

// Stands in for the send window's file field and file list.
class RecordingTarget : public SendFileTarget
{
public:
    // Each call becomes one prefixed string, so a test checks both the order and the arguments of
    // the file and folder hand-offs with a single list comparison.
    void SetSendFile(const QString &path) override { calls << QStringLiteral("file ") + path; }
    void SetSendFolder(const QString &folder) override { calls << QStringLiteral("folder ") + folder; }

    // Cleared in init, so each test sees only its own calls.
    QStringList calls;
};

// Expected row brushes: NC and DNC rows are blue, GEO rows are yellow, even when the file name
// looks like NC, as "TEILNC" does in filters.
const QColor kBlue(0xD9, 0xEF, 0xFF);
const QColor kYellow(0xFF, 0xFF, 0x80);

// The geometry program: writes each argument on a line of its own, in one
// rename, so a reader never sees half of it.
const QByteArray kGeometryProgram = R"(#!/bin/sh
for arg in "$@"; do printf '%s\n' "$arg"; done > "$0.args.part"
mv "$0.args.part" "$0.args"
)";

// Yields "<missing>" instead of an empty array when the file can't be opened, so a deleted file
// cannot pass a comparison against empty contents.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Row 0 is the header row ("Datum", "Typ", "Datei", "Pfad"), so entries start at row 1.
QStringList row(const TStringAlignGrid *grid, int r)
{
    QStringList cells;
    for (int column = 0; column < grid->columnCount(); ++column)
        cells << grid->Cells(column, r);
    return cells;
}

QColor colour(const TStringAlignGrid *grid, int r)
{
    return grid->RowBrush(r).color();
}

// The grid row is passed to model()->index as r - 1, so clickRow(grid, 5) clicks model row 4. The
// click lands in the centre of the file-name column.
void clickRow(TStringAlignGrid *grid, int r)
{
    const QRect cell = grid->visualRect(grid->model()->index(r - 1, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

class TstHistoryWindow : public QObject
{
    Q_OBJECT

private:
    // Recreated in init; the registry guard holds NORVANE_REGISTRY only while it exists.
    std::unique_ptr<test::ScratchDir> m_dir;
    std::unique_ptr<test::EnvGuard> m_registry;
    std::unique_ptr<test::RecordingDialogs> m_dialogs;
    // A blank in the directory: it reaches the geometry program unchanged.
    QString m_historyDir;
    // These live for the whole test case and are handed to every window; the send window is the
    // parent, so cleanup can find windows a test left open.
    RecordingTarget m_target;
    platform::TAppExec m_launcher;
    QWidget m_sendWindow;
    // Saved in init and restored in cleanup, because opensNothing changes into the scratch
    // directory, which cleanup then removes.
    QString m_workingDir;

    // Both name the same file: m_historyDir is the scratch "tel var/" directory, and writeHistory
    // takes a path relative to the scratch root.
    QString file() const { return m_historyDir + QStringLiteral("History.dat"); }
    void writeHistory(const QByteArray &bytes) const { m_dir->write(QStringLiteral("tel var/History.dat"), bytes); }

    // mainValue is spliced in raw, so callers pass quotes for a string value, or a "dword:" value
    // for the wrong-type test.
    void useRegistry(const QByteArray &mainValue)
    {
        const QString path = m_dir->write(QStringLiteral("registry.reg"),
                                          "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n"
                                          "\"Main\"="
                                                  + mainValue + "\r\n");
        // The old guard is destroyed before the new one is built; a plain assignment would destroy
        // it only after the new guard had set the variable.
        m_registry.reset();
        m_registry = std::make_unique<test::EnvGuard>("NORVANE_REGISTRY", path.toLocal8Bit());
    }

    // The demo's history, its outbox in the scratch directory.
    void writeDemoHistory()
    {
        QByteArray demo = contents(QStringLiteral(NORVANE_DEMO_HISTORY));
        QVERIFY(demo.startsWith("03.03.2025"));
        // The chopped(1) drops the last character of the encoded scratch path before it replaces
        // @DEMO_DIR@, so the demo's outbox paths land inside the scratch directory.
        demo.replace("@DEMO_DIR@", QFile::encodeName(m_dir->path()).chopped(1));
        writeHistory(demo);
    }

    // The window is not deleted here: tests that close it watch it with QPointer, and cleanup
    // deletes any still open.
    THistoryform *openWindow() { return new THistoryform(&m_sendWindow, m_target, m_launcher); }

private slots:
    void initTestCase() { platform::setApplicationTitle(QStringLiteral("Norvane")); }

    // The scratch directory comes first, because the history directory and the registry file both
    // live in it; the Main value is the quoted, locally encoded history path.
    void init()
    {
        m_workingDir = QDir::currentPath();
        m_dir = std::make_unique<test::ScratchDir>();
        m_historyDir = m_dir->mkdir(QStringLiteral("tel var/"));
        useRegistry("\"" + QFile::encodeName(m_historyDir) + "\"");
        m_dialogs = std::make_unique<test::RecordingDialogs>();
        m_target.calls.clear();
        m_launcher = platform::TAppExec();
    }

    void cleanup()
    {
        // Windows go before the dialog check, so anything shown while they are destroyed is
        // counted too.
        qDeleteAll(m_sendWindow.findChildren<THistoryform *>(Qt::FindDirectChildrenOnly));
        // Any dialog a test did not take with takeShown fails that test.
        QCOMPARE(m_dialogs->shown, QStringList());
        m_dialogs.reset();
        m_registry.reset();
        // The working directory is restored before the scratch directory is removed, since it may
        // lie inside it.
        QDir::setCurrent(m_workingDir);
        m_dir.reset();
    }

    void listsTheDemoHistory()
    {
        writeDemoHistory();
        THistoryform *w = openWindow();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QStringLiteral("Historie"));
        QVERIFY(w->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!w->isModal());

        TStringAlignGrid *grid = w->Historylist;
        const QString outbox = m_dir->path(QStringLiteral("ausgang/"));
        // 8 rows: header row 0, the demo's six entries in rows 1 to 6, and the empty last row 7,
        // which gets the palette's Dark colour.
        QCOMPARE(grid->RowCount(), 8);
        QCOMPARE(row(grid, 0), (QStringList{"Datum", "Typ", "Datei", "Pfad"}));
        QCOMPARE(row(grid, 1), (QStringList{"10.03.2025", "NC", "lathe_pawn.ngc", outbox}));
        QCOMPARE(row(grid, 3), (QStringList{"06.03.2025", "NC", "g76.ngc", outbox}));
        QCOMPARE(row(grid, 4), (QStringList{"05.03.2025", "GEO", "cone.ngc", outbox}));
        QCOMPARE(row(grid, 5), (QStringList{"04.03.2025", "DNC", "daisy.ngc", outbox}));
        QCOMPARE(row(grid, 7), (QStringList{"", "", "", ""}));
        QCOMPARE(colour(grid, 1), kBlue);
        QCOMPARE(colour(grid, 4), kYellow);
        QCOMPARE(colour(grid, 5), kBlue);
        QCOMPARE(colour(grid, 7), grid->palette().color(QPalette::Dark));
        // The newest entry is current on opening, and the status bar shows its path plus its file
        // name.
        QCOMPARE(grid->Row(), 1);
        QCOMPARE(w->StatusBar->currentMessage(), outbox + QStringLiteral("lathe_pawn.ngc"));

        QVERIFY(w->ALLE->isChecked());
        QVERIFY(w->Purge->isEnabled());
        QVERIFY(w->Loeschen->isEnabled());
        QCOMPARE(w->Label1->text(), QStringLiteral("Anzeige"));
        const QList<help::FlatButton *> buttons{w->Oeffnen, w->Schliessen, w->ALLE, w->NC, w->GEO, w->Loeschen, w->Purge};
        QStringList captions;
        for (const help::FlatButton *button : buttons)
            captions << button->text();
        QCOMPARE(captions, (QStringList{"Öffnen", "Schließen", "ALLE", "NC/DNC", "GEO", "Löschen", "Aufräumen"}));

        QCOMPARE(grid->columnWidth(0), 60);
        QCOMPARE(grid->columnWidth(1), 30);
        QCOMPARE(grid->columnWidth(2), 150);
        // The path column takes whatever the grid has beyond 200 pixels.
        QCOMPARE(grid->columnWidth(3), grid->width() - 200);
        QCOMPARE(w->Panel5->width(), 101);
    }

    // Every reload sets all widths again; a resize only the path column's.
    void columnWidths()
    {
        writeDemoHistory();
        THistoryform *w = openWindow();
        TStringAlignGrid *grid = w->Historylist;
        grid->setColumnWidth(0, 90);
        w->resize(700, 400);
        // QTRY because the layout applies the new size through events; the grid gets 700 - 101 =
        // 599 pixels beside the fixed panel.
        QTRY_COMPARE(grid->width(), 700 - 101);
        QCOMPARE(grid->columnWidth(3), grid->width() - 200);
        QCOMPARE(grid->columnWidth(0), 90);
        w->GEO->click();
        // Clicking a filter reloads, and the reload resets column 0 from the user's 90 back to 60.
        QCOMPARE(grid->columnWidth(0), 60);

        // Narrower than the fixed columns: the path column shrinks to nothing.
        w->resize(w->minimumSize());
        QCOMPARE(w->size(), QSize(188, 300));
        QTRY_VERIFY(grid->width() < 200);
        // The grid is under 200 pixels wide, so width - 200 would be negative; the path column is
        // held at 0 instead, and again after a reload through ALLE.
        QCOMPARE(grid->columnWidth(3), 0);
        w->ALLE->click();
        QCOMPARE(grid->columnWidth(3), 0);
    }

    void filters()
    {
        writeHistory("d1;NC;a.nc;/x/\r\n"
                     "d2;GEO;TEILNC;/x/\r\n"
                     "d3;geo;b.geo;/x/\r\n"
                     "d4;DNC;c.nc;/x/\r\n");
        THistoryform *w = openWindow();
        TStringAlignGrid *grid = w->Historylist;

        w->NC->click();
        QVERIFY(w->NC->isChecked() && !w->ALLE->isChecked());
        // The file's last line comes first. NC matches NC, DNC, and the GEO entry named TEILNC,
        // but not the lower-case "geo" entry: header + c.nc, TEILNC, a.nc + empty row = 5 rows.
        QCOMPARE(grid->RowCount(), 5);
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("c.nc"));
        QCOMPARE(grid->Cells(2, 2), QStringLiteral("TEILNC"));
        QCOMPARE(colour(grid, 2), kYellow);
        QCOMPARE(grid->Cells(2, 3), QStringLiteral("a.nc"));
        // Both buttons are disabled under any filter but ALLE.
        QVERIFY(!w->Purge->isEnabled());
        QVERIFY(!w->Loeschen->isEnabled());

        w->GEO->click();
        // Only the exact type GEO matches, so header + TEILNC + empty row = 3 rows.
        QCOMPARE(grid->RowCount(), 3);
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("TEILNC"));
        QVERIFY(!w->Purge->isEnabled());
        QVERIFY(!w->Loeschen->isEnabled());

        w->ALLE->click();
        QCOMPARE(grid->RowCount(), 6);
        QCOMPARE(colour(grid, 2), kYellow);
        QVERIFY(w->Purge->isEnabled());
        QVERIFY(w->Loeschen->isEnabled());

        // One entry is not enough to clean up.
        writeHistory("d1;NC;a.nc;/x/\r\n");
        // Clicking ALLE again is what reloads the rewritten file.
        w->ALLE->click();
        QCOMPARE(grid->RowCount(), 3);
        QVERIFY(!w->Purge->isEnabled());
        QVERIFY(w->Loeschen->isEnabled());
    }

    void statusFollowsTheCurrentRow()
    {
        writeHistory("d1;NC;a.nc;/x/\r\nd2;GEO;b.geo;/y/\r\n");
        THistoryform *w = openWindow();
        clickRow(w->Historylist, 2);
        QCOMPARE(w->Historylist->Row(), 2);
        // Row 2 is the older a.nc entry, and the empty row 3 clears the status message.
        QCOMPARE(w->StatusBar->currentMessage(), QStringLiteral("/x/a.nc"));
        clickRow(w->Historylist, 3);
        QCOMPARE(w->StatusBar->currentMessage(), QString());
        clickRow(w->Historylist, 1);
        QCOMPARE(w->StatusBar->currentMessage(), QStringLiteral("/y/b.geo"));
    }

    void handsAnNcEntryToTheSendWindow_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("Öffnen") << false;
        QTest::newRow("double click") << true;
    }
    void handsAnNcEntryToTheSendWindow()
    {
        QFETCH(bool, doubleClick);
        writeDemoHistory();
        QPointer<THistoryform> w = openWindow();
        const QString outbox = m_dir->path(QStringLiteral("ausgang/"));
        // Demo row 5 is the DNC entry daisy.ngc; the double-click case hits model row 4, column 0,
        // which is the same grid row.
        clickRow(w->Historylist, 5);
        if (doubleClick) {
            const QRect cell = w->Historylist->visualRect(w->Historylist->model()->index(4, 0));
            QTest::mouseDClick(w->Historylist->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            w->Oeffnen->click();
        }
        // The file is handed over first, then its folder.
        QCOMPARE(m_target.calls, (QStringList{"file " + outbox + "daisy.ngc", "folder " + outbox}));
        QVERIFY(!w->isVisible());
        // WA_DeleteOnClose deletes the window later, so the pointer goes null only after events
        // are processed.
        QTRY_VERIFY(w.isNull());
    }

    void opensNothing_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("row");
        // Each row names a line and the grid row picked in it; a one-line history puts its empty
        // last row at 2.
        QTest::newRow("empty last row") << QByteArray("d;NC;a.nc;/x/") << 2;
        QTest::newRow("other type") << QByteArray("d;PDF;a.pdf;/x/") << 1;
        QTest::newRow("geo in lower case") << QByteArray("d;geo;a.geo;/x/") << 1;
        QTest::newRow("NC without a path") << QByteArray("d;NC;;") << 1;
    }
    void opensNothing()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, row);
        // An empty HistoryDir leaves "d;NC;;" without any path.
        if (line == "d;NC;;") {
            useRegistry("\"\"");
            // Changing into the history directory lets the window still find the file, as the row
            // count of 3 below requires.
            QDir::setCurrent(m_historyDir);
        }
        writeHistory(line + "\r\n");
        QPointer<THistoryform> w = openWindow();
        // Header, the one entry and the empty row.
        QCOMPARE(w->Historylist->RowCount(), 3);
        clickRow(w->Historylist, row);
        w->Oeffnen->click();
        QCOMPARE(m_target.calls, QStringList());
        QCOMPARE(m_launcher.ExeName, QString());
        QVERIFY(w->isVisible());
    }

    void startsTheGeometryProgram()
    {
        // The "program" is the shell script above, placed where the window looks for Zindarr.exe.
        const QString program = m_dir->write(QStringLiteral("tel var/Zindarr.exe"), kGeometryProgram);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeHistory("d1;GEO;teil 1.geo;/home/my parts/\r\nd2;NC;a.nc;/x/\r\n");
        QPointer<THistoryform> w = openWindow();
        // Row 2 is the GEO entry, because the file's last line shows first.
        clickRow(w->Historylist, 2);
        w->Oeffnen->click();
        QCOMPARE(m_launcher.ExeName, m_historyDir + QStringLiteral("Zindarr.exe"));
        // Each blank in the path and file name becomes "_&_", so "/home/my parts/" + "teil 1.geo"
        // gives "/home/my_&_parts/teil_&_1.geo", followed by "/S".
        QCOMPARE(m_launcher.ExeParams, (QStringList{"/home/my_&_parts/teil_&_1.geo", "/S"}));
        // QTRY because the program runs on its own; the script's rename means only complete
        // argument files are read.
        QTRY_COMPARE(contents(program + QStringLiteral(".args")), QByteArray("/home/my_&_parts/teil_&_1.geo\n/S\n"));
        QCOMPARE(m_target.calls, QStringList());
        QTRY_VERIFY(w.isNull());
    }

    void geometryProgramThatDoesNotStart()
    {
        writeHistory("d1;GEO;teil.geo;/x/\r\n");
        QPointer<THistoryform> w = openWindow();
        // No program file exists here, so the start fails with a dialog and the window stays open.
        w->Oeffnen->click();
        QCOMPARE(m_dialogs->takeShown(),
                 QStringList{"exception: Cannot start " + m_historyDir
                             + "Zindarr.exe: No such file or directory."});
        QVERIFY(w->isVisible());

        // The launcher's limit on the command line holds here too.
        const QString longName = QString(600, QLatin1Char('a'));
        // A 600-character file name exceeds the launcher's command-line limit.
        writeHistory("d1;GEO;" + longName.toLatin1() + ";/x/\r\n");
        w->ALLE->click();
        w->Oeffnen->click();
        const QStringList shown = m_dialogs->takeShown();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(QStringLiteral("exception: Command line too long")), qPrintable(shown.first()));
        QVERIFY(w->isVisible());
    }

    // The current row keeps its number; after the oldest entry the empty last
    // row is current, and "Löschen" there removes nothing.
    void deletesTheCurrentEntry()
    {
        // Rows 1, 2 and 3 are d3, d2 and d1. The d2 line has only three fields and is still
        // removed as the current row.
        writeHistory("d1;NC;a.nc;/x/\r\nd2;GEO;/y/b.geo\r\nd3;NC;c.nc;/x/\r\n");
        THistoryform *w = openWindow();
        TStringAlignGrid *grid = w->Historylist;
        clickRow(grid, 2);
        w->Loeschen->click();
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd3;NC;c.nc;/x/\r\n");
        // The deleted row leaves the grid without a reload: 5 rows become 4, and row 2 now holds
        // a.nc.
        QCOMPARE(grid->RowCount(), 4);
        QCOMPARE(grid->Row(), 2);
        QCOMPARE(grid->Cells(2, 2), QStringLiteral("a.nc"));
        QCOMPARE(colour(grid, 2), kBlue);
        QCOMPARE(w->StatusBar->currentMessage(), QStringLiteral("/x/a.nc"));

        w->Loeschen->click();
        QCOMPARE(contents(file()), "d3;NC;c.nc;/x/\r\n");
        QCOMPARE(grid->Row(), 2);
        // After d1 goes, row 2 is the empty last row, so the status message is cleared.
        QCOMPARE(row(grid, 2), (QStringList{"", "", "", ""}));
        QCOMPARE(w->StatusBar->currentMessage(), QString());
        // No reload: the buttons stay as they were.
        QVERIFY(w->Purge->isEnabled());

        w->Loeschen->click();
        QCOMPARE(contents(file()), "d3;NC;c.nc;/x/\r\n");
        // Deleting on the empty row leaves the file as it was.
        QCOMPARE(grid->RowCount(), 3);
    }

    void purgesAndReloads()
    {
        // p.nc in /x/ appears twice, once as "p.nc;/x/" and once as "/x/p.nc" in three fields.
        writeHistory("d1;NC;p.nc;/x/\r\nd2;GEO;q.geo;/x/\r\nd3;DNC;/x/p.nc\r\n");
        THistoryform *w = openWindow();
        w->Historylist->setColumnWidth(3, 5);
        w->Purge->click();
        // The older duplicate d1 goes, and d3 is rewritten in the four-field form; q.geo stays.
        QCOMPARE(contents(file()), "d2;GEO;q.geo;/x/\r\nd3;DNC;p.nc;/x/\r\n");
        QCOMPARE(w->Historylist->RowCount(), 4);
        QCOMPARE(row(w->Historylist, 1), (QStringList{"d3", "DNC", "p.nc", "/x/"}));
        // The reload resets the path column from 5 to width - 200.
        QCOMPARE(w->Historylist->columnWidth(3), w->Historylist->width() - 200);
        QVERIFY(w->Purge->isEnabled());
    }

    // The file may only have been unreadable at that moment: a list that
    // shows nothing must not replace what it holds.
    void failedLoadKeepsTheFile_data()
    {
        QTest::addColumn<bool>("purge");
        QTest::newRow("Löschen") << false;
        QTest::newRow("Aufräumen") << true;
    }
    void failedLoadKeepsTheFile()
    {
        QFETCH(bool, purge);
        THistoryform *w = openWindow();
        // No history file exists yet: only the header and the empty row, with both buttons
        // disabled.
        QCOMPARE(w->Historylist->RowCount(), 2);
        QVERIFY(!w->Purge->isEnabled());
        QVERIFY(!w->Loeschen->isEnabled());

        // The handlers themselves refuse too.
        writeHistory("d1;NC;a.nc;/x/\r\nd2;NC;a.nc;/x/\r\n");
        if (purge)
            w->PurgeClick();
        else
            w->LoeschenClick();
        // Called directly past the disabled buttons, the handlers still leave the file untouched.
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd2;NC;a.nc;/x/\r\n");
        // What was there is shown now instead.
        QCOMPARE(w->Historylist->RowCount(), 4);
    }

    void keepsWhatOthersAppended()
    {
        writeHistory("d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
        THistoryform *w = openWindow();
        QFile f(file());
        QVERIFY(f.open(QIODevice::Append));
        f.write("d3;NC;c.nc;/x/\r\n");
        f.close();
        // Row 1, b.nc, is current, so b.nc is removed; the line appended after opening survives.
        w->Loeschen->click();
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd3;NC;c.nc;/x/\r\n");
        // No reload: the grid drops only the deleted row, 4 rows becoming 3, and does not show
        // c.nc.
        QCOMPARE(w->Historylist->RowCount(), 3);
    }

    // Another program rewrote the file: the list shows it again, and nothing
    // is deleted from it.
    void changedFileIsShownAgain()
    {
        writeHistory("d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
        THistoryform *w = openWindow();
        writeHistory("d5;NC;e.nc;/x/\r\n");
        // The file no longer matches the list, so nothing is deleted; the list reloads and shows
        // e.nc instead.
        w->Loeschen->click();
        QCOMPARE(contents(file()), "d5;NC;e.nc;/x/\r\n");
        QCOMPARE(w->Historylist->RowCount(), 3);
        QCOMPARE(w->Historylist->Cells(2, 1), QStringLiteral("e.nc"));
    }

    void registryValueThatIsNoText()
    {
        writeHistory("d1;NC;a.nc;/x/\r\n");
        useRegistry("dword:00000001");
        THistoryform *w = openWindow();
        // A dword Main value yields this dialog; the window stays open with an empty list and
        // Löschen disabled.
        QCOMPARE(m_dialogs->takeShown(), QStringList{"exception: Ungültiger Datentyp für 'Main'"});
        QVERIFY(w->isVisible());
        QCOMPARE(w->Historylist->RowCount(), 2);
        QVERIFY(!w->Loeschen->isEnabled());
    }

    void closes()
    {
        QPointer<THistoryform> w = openWindow();
        w->Schliessen->click();
        // QTRY because WA_DeleteOnClose deletes the window only after events are processed.
        QTRY_VERIFY(w.isNull());
    }
};

// The moc include is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TstHistoryWindow)
#include "tst_historywindow.moc"
