/*
 * Exercises the file list widget on scratch folders: what it shows, in which order and format, how
 * SetDirectory, GoUp, the mouse and keys move it between folders and the volumes entry above the
 * root, and which signals and clicked path it reports. SetDirectory only picks a folder; entries
 * appear once EnableListing is called and are read in the background, so the checks wait for them
 * with QTRY macros. Each test gets a fresh scratch folder from init. Because the list also makes
 * the folder it shows the current directory, cleanup restores the starting directory before the
 * scratch folder is removed.
 */
#include "help/productinfo.h"
#include "station/filelist.h"
#include "support/filelistrows.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

using namespace norvane;
using norvane::station::FileExplorer;
using norvane::test::rowOf;

namespace {

// The names the list shows, top to bottom.
QStringList shownNames(const FileExplorer &list)
{
    QStringList names;
    const QAbstractItemModel *model = list.model();
    // Rows are counted below the list's root index, which is the folder shown, rather than at the
    // top of the model.
    for (int row = 0; row < model->rowCount(list.rootIndex()); ++row)
        names << model->index(row, FileExplorer::NameColumn, list.rootIndex()).data().toString();
    return names;
}

void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    // QFile::setFileTime works only on an open file, so the file is opened first, without changing
    // its contents.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

class TstFileList : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can give each test a new scratch folder and cleanup can remove
    // it at a chosen moment.
    std::unique_ptr<test::ScratchDir> m_dir;
    QString m_startDir;

    // A folder with two subfolders, two programs and what must not show.
    void writeFolder()
    {
        // b.nc is written before a.nc so that the expected alphabetical order comes from the
        // list's sorting and not from the order of creation.
        m_dir->write("b.nc", "G0 X1\n");
        m_dir->write("a.nc", "G0 X2\n");
        m_dir->mkdir("Zeichnungen");
        m_dir->mkdir("alt");
        m_dir->write(".versteckt", "x");
        m_dir->mkdir(".versteckter_ordner");
        // A named pipe, which the list is expected to leave out, just like the dot-named file and
        // folder.
        QCOMPARE(::mkfifo(QFile::encodeName(m_dir->path("rohr")).constData(), 0600), 0);
    }

    // A list on the scratch folder, shown, its entries loaded.
    void openList(FileExplorer &list, const QString &folder)
    {
        list.resize(700, 400);
        // The list is shown and exposed first so that row rectangles are real and later mouse
        // clicks land on rows; the final wait covers the background read.
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.SetDirectory(folder);
        list.EnableListing();
        QTRY_VERIFY(!shownNames(list).isEmpty());
    }

    void click(FileExplorer &list, const QModelIndex &index)
    {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(index).center());
    }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }

    void init() { m_dir = std::make_unique<test::ScratchDir>(); }

    void cleanup()
    {
        // The current directory goes back first, since the list has made the scratch folder
        // current and that folder is removed next.
        QDir::setCurrent(m_startDir);
        m_dir.reset();
    }

    void listsFoldersFirstWithoutHiddenEntries()
    {
        writeFolder();
        FileExplorer list;
        list.SetDirectory(m_dir->path());
        // The model may not exist yet, so a null model also counts as empty.
        QVERIFY(!list.model() || list.model()->rowCount(list.rootIndex()) == 0);  // nothing before the listing is on
        list.EnableListing();
        // Folders come before files and sort without regard to case, which puts "alt" ahead of
        // "Zeichnungen"; the pipe and the dot-named entries are not listed.
        QTRY_COMPARE(shownNames(list), (QStringList{"alt", "Zeichnungen", "a.nc", "b.nc"}));

        QStringList captions;
        for (int column = 0; column < list.model()->columnCount(list.rootIndex()); ++column)
            captions << list.model()->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(captions, (QStringList{"Name", "Größe", "Typ", "Letzte Änderung", "Attribute"}));
        QVERIFY(list.contextMenuPolicy() == Qt::NoContextMenu);
        QVERIFY(list.editTriggers() == QAbstractItemView::NoEditTriggers);
        QVERIFY(list.selectionBehavior() == QAbstractItemView::SelectRows);
    }

    void datesInTheProgramsShortPattern_data()
    {
        QTest::addColumn<QDateTime>("modified");
        QTest::newRow("a date") << QDateTime(QDate(2024, 3, 5), QTime(23, 30));
        // The time the file system counts from, which Qt reads as unknown.
        QTest::newRow("1970-01-01 00:00:00 UTC") << QDateTime::fromSecsSinceEpoch(0);
    }
    void datesInTheProgramsShortPattern()
    {
        QFETCH(QDateTime, modified);
        const QString file = m_dir->write("prog.nc", "G0\n");
        setModified(file, modified);
        FileExplorer list;
        list.SetDirectory(m_dir->path());
        list.EnableListing();
        QTRY_VERIFY(rowOf(list, "prog.nc").isValid());
        const QString date = rowOf(list, "prog.nc").siblingAtColumn(FileExplorer::DateColumn).data().toString();
        const QString separator = help::SystemDateSeparator();
        // The expected day is taken from the local time, so for the zero time it is 1 January 1970
        // at UTC or east of it and 31 December 1969 west of it; the separator is the system's date
        // separator.
        const QDate day = modified.toLocalTime().date();
        QCOMPARE(date, day.toString("dd") + separator + day.toString("MM") + separator + day.toString("yyyy"));
        QCOMPARE(rowOf(list, "prog.nc").siblingAtColumn(FileExplorer::TypeColumn).data().toString(),
                 QStringLiteral("NC-Datei"));
    }

    void sizesInWholeKilobytes()
    {
        m_dir->write("empty.nc", "");
        m_dir->write("small.nc", QByteArray(704, 'G'));
        m_dir->write("exact.nc", QByteArray(2048, 'G'));
        m_dir->write("big.nc", QByteArray(2000000, 'G'));
        FileExplorer list;
        list.SetDirectory(m_dir->path());
        list.EnableListing();
        QTRY_VERIFY(rowOf(list, "big.nc").isValid());
        const auto size = [&list](const char *name) {
            return rowOf(list, name).siblingAtColumn(FileExplorer::SizeColumn).data().toString();
        };
        // Sizes round up to whole kilobytes of 1024 bytes: 704 bytes give 1 KB, 2048 give exactly
        // 2 KB, and 2000000 give 1953.125, which rounds up to 1954 and is written with a dot
        // between the thousands.
        QCOMPARE(size("empty.nc"), QStringLiteral("0 KB"));
        QCOMPARE(size("small.nc"), QStringLiteral("1 KB"));
        QCOMPARE(size("exact.nc"), QStringLiteral("2 KB"));
        QCOMPARE(size("big.nc"), QStringLiteral("1.954 KB"));
    }

    void setDirectory_data()
    {
        QTest::addColumn<QString>("folder");  // below the scratch folder; "!" marks a name as it stands
        QTest::addColumn<QString>("shown");   // likewise; empty: the list keeps its folder
        QTest::newRow("folder") << "sub" << "sub/";
        QTest::newRow("with trailing separator") << "sub/" << "sub/";
        QTest::newRow("written with backslashes") << "sub\\deeper\\" << "sub/deeper/";
        QTest::newRow("missing folder") << "fehlt" << "";
        QTest::newRow("a file") << "sub/prog.nc" << "";
        // A bare "!" resolves to the empty string.
        QTest::newRow("empty text") << "!" << "";
        // The volumes entry is accepted as "drives" in lower case, and Directory() then reports it
        // as "DRIVES".
        QTest::newRow("volumes, any case") << "!drives" << "!DRIVES";
    }
    void setDirectory()
    {
        QFETCH(QString, folder);
        QFETCH(QString, shown);
        m_dir->mkdir("sub/deeper");
        m_dir->write("sub/prog.nc", "G0\n");
        auto resolve = [this](const QString &name) {
            return name.startsWith('!') ? name.mid(1) : m_dir->path(name);
        };
        FileExplorer list;
        QCOMPARE(list.Directory(), QStringLiteral("/"));
        list.EnableListing();
        // The list is first set to the scratch folder, so a rejected name must leave it there, as
        // the first branch below expects.
        list.SetDirectory(m_dir->path());
        list.SetDirectory(resolve(folder));
        if (shown.isEmpty()) {
            QCOMPARE(list.Directory(), m_dir->path());
            // Folder names end in a separator and the current path does not, hence the appended
            // slash.
            QCOMPARE(QDir::currentPath() + '/', m_dir->path());
        } else {
            QCOMPARE(list.Directory(), resolve(shown));
            // The volumes entry is not a folder, so the current directory is not compared for it.
            if (shown != "!DRIVES")
                QCOMPARE(QDir::currentPath() + '/', resolve(shown));  // relative names now mean this folder
        }
    }

    void relativeNameMeansTheFolderShown()
    {
        m_dir->mkdir("a/b");
        FileExplorer list;
        list.SetDirectory(m_dir->path("a"));
        list.SetDirectory("b");
        // "b" is taken as lying under "a" because setting "a" made it the current directory, and
        // the result carries a trailing slash.
        QCOMPARE(list.Directory(), m_dir->path("a/b/"));
    }

    void goUp()
    {
        m_dir->mkdir("a/b/c");
        FileExplorer list;
        list.EnableListing();
        list.SetDirectory(m_dir->path("a/b"));
        list.GoUp();
        QCOMPARE(list.Directory(), m_dir->path("a/"));

        // A folder removed meanwhile gives way to the nearest one still there.
        list.SetDirectory(m_dir->path("a/b/c"));
        QVERIFY(QDir(m_dir->path("a/b")).removeRecursively());
        // The parent of c, which is b, no longer exists, so going up from c skips to a.
        list.GoUp();
        QCOMPARE(list.Directory(), m_dir->path("a/"));
    }

    void fromTheRootToTheVolumes()
    {
        FileExplorer list;
        openList(list, "/");
        list.GoUp();
        // Above "/" lies the volumes entry, which lists "/" first and still has five columns;
        // going up again leaves the list there.
        QCOMPARE(list.Directory(), FileExplorer::Drives);
        QCOMPARE(shownNames(list).value(0), QStringLiteral("/"));
        QCOMPARE(list.model()->columnCount(), 5);
        list.GoUp();  // nothing above the volumes
        QCOMPARE(list.Directory(), FileExplorer::Drives);

        // Enter on a volume opens it.
        list.setCurrentIndex(rowOf(list, "/"));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(list.Directory(), QStringLiteral("/"));
        // The root's entries arrive in the background, hence the wait for "tmp".
        QTRY_VERIFY(shownNames(list).contains("tmp"));
    }

    void ownNavigation()
    {
        writeFolder();
        m_dir->write("alt/old.nc", "G1\n");
        FileExplorer list;
        openList(list, m_dir->path());
        QTRY_VERIFY(rowOf(list, "alt").isValid());

        // A double click, Enter or Return opens a folder, and Backspace or Ctrl+Up goes to the
        // parent.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(rowOf(list, "alt")).center());
        QCOMPARE(list.Directory(), m_dir->path("alt/"));
        QTest::keyClick(&list, Qt::Key_Backspace);
        QCOMPARE(list.Directory(), m_dir->path());
        QTRY_VERIFY(rowOf(list, "alt").isValid());
        list.setCurrentIndex(rowOf(list, "alt"));
        QTest::keyClick(&list, Qt::Key_Enter);
        QCOMPARE(list.Directory(), m_dir->path("alt/"));
        QTest::keyClick(&list, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(list.Directory(), m_dir->path());

        // Enter on a file opens nothing.
        QTRY_VERIFY(rowOf(list, "a.nc").isValid());
        list.setCurrentIndex(rowOf(list, "a.nc"));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(list.Directory(), m_dir->path());
    }

    // A folder's real name may hold "\\", "?" or "*": it opens by a double
    // click or Enter, and going up from inside it leads back.
    void foldersWithWindowsSpecialCharactersOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("backslash") << QStringLiteral("Teil\\A");
        QTest::newRow("question mark") << QStringLiteral("Teil?");
        QTest::newRow("star") << QStringLiteral("*alt*");
    }
    void foldersWithWindowsSpecialCharactersOpen()
    {
        QFETCH(QString, name);
        m_dir->write(name + QStringLiteral("/innen/x.nc"), "G0\n");
        FileExplorer list;
        openList(list, m_dir->path());
        QTRY_VERIFY(rowOf(list, name).isValid());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(rowOf(list, name)).center());
        // Text given to SetDirectory has its backslashes turned into slashes, but a folder opened
        // from its row keeps its real name, backslash included, and Backspace leads back out
        // through it.
        QCOMPARE(list.Directory(), m_dir->path(name + QLatin1Char('/')));
        QTRY_VERIFY(rowOf(list, "innen").isValid());
        list.setCurrentIndex(rowOf(list, "innen"));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(list.Directory(), m_dir->path(name + QStringLiteral("/innen/")));
        QTest::keyClick(&list, Qt::Key_Backspace);
        QCOMPARE(list.Directory(), m_dir->path(name + QLatin1Char('/')));
        QTest::keyClick(&list, Qt::Key_Backspace);
        QCOMPARE(list.Directory(), m_dir->path());
    }

    void clickedPath()
    {
        writeFolder();
        FileExplorer list;
        openList(list, m_dir->path());
        QTRY_VERIFY(rowOf(list, "b.nc").isValid());
        QSignalSpy clicks(&list, &FileExplorer::Click);

        click(list, rowOf(list, "b.nc"));
        QCOMPARE(list.ClickedPath(), m_dir->path("b.nc"));
        QCOMPARE(clicks.size(), 1);

        // Beside the entries: a click, the earlier path.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, list.viewport()->height() - 5));
        // A click beside the rows still emits Click, but ClickedPath keeps the earlier path.
        QCOMPARE(clicks.size(), 2);
        QCOMPARE(list.ClickedPath(), m_dir->path("b.nc"));

        // The release that ends a double click on a folder picks nothing in
        // the folder it opened.
        m_dir->write("Zeichnungen/z1.nc", "G0\n");
        m_dir->write("Zeichnungen/z2.nc", "G0\n");
        m_dir->write("Zeichnungen/z3.nc", "G0\n");
        m_dir->write("Zeichnungen/z4.nc", "G0\n");
        // Loaded once, the folder's entries are there the moment it opens.
        list.SetDirectory(m_dir->path("Zeichnungen"));
        // Visiting the folder once loads its entries, so when the double click below opens it, its
        // rows are already in place under the pointer.
        QTRY_COMPARE(shownNames(list).size(), 4);
        list.GoUp();
        QTRY_VERIFY(rowOf(list, "Zeichnungen").isValid());
        const QPoint onFolder = list.visualRect(rowOf(list, "Zeichnungen")).center();
        QTest::mousePress(list.viewport(), Qt::LeftButton, {}, onFolder);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, onFolder);
        // Press, release, double click and a last release: the last release lands on a row of the
        // opened folder, yet ClickedPath stays the folder itself, without a trailing slash.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, onFolder);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, onFolder);
        QCOMPARE(list.Directory(), m_dir->path("Zeichnungen/"));
        QCOMPARE(list.ClickedPath(), m_dir->path("Zeichnungen"));
    }

    void changeFollowsFillingAndSelection()
    {
        writeFolder();
        FileExplorer list;
        QSignalSpy changes(&list, &FileExplorer::Change);
        openList(list, m_dir->path());
        QTRY_VERIFY(changes.size() > 0);
        QTRY_VERIFY(rowOf(list, "a.nc").isValid());
        // A short pause lets signals still due from the filling arrive before the spy is cleared.
        QTest::qWait(50);
        changes.clear();
        list.setCurrentIndex(rowOf(list, "a.nc"));
        // Selecting a row emits Change at once, so this check does not wait; after GoUp the signal
        // comes later, so that check waits for it.
        QVERIFY(changes.size() > 0);

        changes.clear();
        list.GoUp();
        QTRY_VERIFY(changes.size() > 0);
    }

    void thousandsOfFiles()
    {
        constexpr int count = 5000;
        for (int i = 0; i < count; ++i)
            m_dir->write(QStringLiteral("p%1.nc").arg(i, 5, 10, QLatin1Char('0')), "G0\n");
        FileExplorer list;
        list.show();
        QElapsedTimer clock;
        clock.start();
        list.SetDirectory(m_dir->path());
        list.EnableListing();
        // The time is taken as soon as EnableListing returns: it must be under 500 ms, while the
        // full listing may take up to 30 s.
        const qint64 handedBack = clock.elapsed();
        QTRY_COMPARE_WITH_TIMEOUT(list.model()->rowCount(list.rootIndex()), count, 30000);
        const qint64 listed = clock.elapsed();
        qInfo("%d files: the window had control back after %lld ms, all listed after %lld ms", count, handedBack,
              listed);
        QVERIFY2(handedBack < 500, "the folder is read in the background");
    }
};

QTEST_MAIN(TstFileList)
#include "tst_filelist.moc"
