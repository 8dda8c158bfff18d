/*
 * Checks how history lines are split, parsed into Datum, Typ, Datei and Pfad, and filtered, how
 * the history folder is read from a registry export, and how HistoryFile loads, edits and rewrites
 * History.dat. Load reads the file newest line first, optionally filtered. Remove edits that list,
 * and Save or Purge rewrites the file. The tests pin down when a rewrite must refuse with
 * Rewrite::Stale: a failed or filtered load, a file changed other than by appending, or a
 * different or vanished file. They also cover NotWritten for an unwritable folder. Other tests
 * show that a rewrite replaces the file and keeps its owner, group and permissions.
 */
#include "history/historyfile.h"
#include "platform/error.h"
#include "support/envguard.h"
#include "support/filerights.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace norvane;
using namespace norvane::history;

namespace {

using Rewrite = HistoryFile::Rewrite;

// "<missing>" is not valid history content, so an absent file never compares equal to an empty
// one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Stands in for another program adding lines to the history after this one loaded it.
void append(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::Append));
    QCOMPARE(f.write(bytes), bytes.size());
}

// In the order Entries holds them, which after Load is newest first.
QStringList fullPaths(const HistoryFile &history)
{
    QStringList paths;
    for (const HistoryEntry &entry : history.Entries())
        paths << entry.FullPath();
    return paths;
}

} // namespace

class TstHistoryFile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::ScratchDir> m_dir;
    QString m_historyDir;

    // m_historyDir ends with '/', so the file name is appended directly and names the same file
    // that writeHistory writes.
    QString file() const { return m_historyDir + QStringLiteral("History.dat"); }
    void writeHistory(const QByteArray &bytes) const { m_dir->write(QStringLiteral("telvar/History.dat"), bytes); }

    // Any failure here aborts the whole run, because a test built on an unloaded history would
    // check nothing.
    HistoryFile loaded(const QByteArray &bytes)
    {
        writeHistory(bytes);
        HistoryFile history;
        if (!history.Load(m_historyDir, HistoryFilter::Alle))
            qFatal("fixture did not load");
        return history;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<test::ScratchDir>();
        m_historyDir = m_dir->mkdir(QStringLiteral("telvar/"));
    }

    void cleanup() { m_dir.reset(); }

    void parsesLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("historyDir");
        QTest::addColumn<QStringList>("fields");  // Datum, Typ, Datei, Pfad
        QTest::addColumn<QString>("fullPath");

        const QString dir = QStringLiteral("/srv/telvar/");
        // Adds one data row per call so each case fits on a line or two.
        const auto row = [](const char *name, const QString &line, const QString &historyDir,
                            const QStringList &fields, const QString &fullPath) {
            QTest::newRow(name) << line << historyDir << fields << fullPath;
        };
        row("four fields", "12.03.2025;NC;teil.nc;/home/nc/", dir,
            {"12.03.2025", "NC", "teil.nc", "/home/nc/"}, "/home/nc/teil.nc");
        // Beyond the third separator nothing more is split: the rest of the line, ';x;y' included,
        // becomes Pfad.
        row("more than four fields", "d;NC;teil.nc;/home/nc/;x;y", dir,
            {"d", "NC", "teil.nc", "/home/nc/;x;y"}, "/home/nc/;x;yteil.nc");
        // With fewer than three separators the last field is Datei, the fields before it fill
        // Datum then Typ, and Pfad becomes "/".
        row("two fields", "d;teil.nc", dir, {"d", "", "teil.nc", "/"}, "/teil.nc");
        row("no separator", "teil.nc", dir, {"", "", "teil.nc", "/"}, "/teil.nc");
        row("empty line", "", dir, {"", "", "", "/"}, "/");
        // With exactly three fields the third is a whole path, cut after its last '/' or '\' into
        // Pfad and Datei.
        row("three fields, in a folder", "d;NC;/home/nc/teil.nc", dir,
            {"d", "NC", "teil.nc", "/home/nc/"}, "/home/nc/teil.nc");
        row("three fields, under the root", "d;NC;/teil.nc", dir, {"d", "NC", "teil.nc", "//"}, "//teil.nc");
        // A relative three-field path is kept as written, whereas a relative four-field folder is
        // joined to HistoryDir.
        row("three fields, relative: never under HistoryDir", "d;NC;nc/teil.nc", dir,
            {"d", "NC", "teil.nc", "nc/"}, "nc/teil.nc");
        row("three fields, backslashes", "d;NC;\\home\\nc\\teil.nc", dir,
            {"d", "NC", "teil.nc", "\\home\\nc\\"}, "\\home\\nc\\teil.nc");
        row("three fields, drive folder", "d;NC;C:\\NC\\teil.nc", dir,
            {"d", "NC", "teil.nc", "C:\\NC\\"}, "C:\\NC\\teil.nc");
        row("three fields, drive root", "d;NC;C:\\teil.nc", dir,
            {"d", "NC", "teil.nc", "C:\\\\"}, "C:\\\\teil.nc");
        // A four-field folder that starts with neither '/', '\' nor a drive letter is put after
        // HistoryDir. An empty folder becomes HistoryDir itself.
        row("four fields, relative folder", "d;NC;teil.nc;programme/", dir,
            {"d", "NC", "teil.nc", "/srv/telvar/programme/"}, "/srv/telvar/programme/teil.nc");
        row("four fields, empty folder", "d;NC;teil.nc;", dir,
            {"d", "NC", "teil.nc", "/srv/telvar/"}, "/srv/telvar/teil.nc");
        row("four fields, relative under an empty HistoryDir", "d;NC;teil.nc;programme/", "",
            {"d", "NC", "teil.nc", "programme/"}, "programme/teil.nc");
        row("four fields, backslash root", "d;NC;teil.nc;\\home\\nc\\", dir,
            {"d", "NC", "teil.nc", "\\home\\nc\\"}, "\\home\\nc\\teil.nc");
        row("four fields, network path", "d;NC;teil.nc;\\\\server\\nc\\", dir,
            {"d", "NC", "teil.nc", "\\\\server\\nc\\"}, "\\\\server\\nc\\teil.nc");
        row("four fields, drive", "d;GEO;teil.geo;C:\\NC\\", dir,
            {"d", "GEO", "teil.geo", "C:\\NC\\"}, "C:\\NC\\teil.geo");
        // FullPath is Pfad followed by Datei with no separator inserted, so /home/nc and teil.nc
        // give /home/ncteil.nc.
        row("four fields, folder without its separator", "d;NC;teil.nc;/home/nc", dir,
            {"d", "NC", "teil.nc", "/home/nc"}, "/home/ncteil.nc");
    }
    void parsesLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, historyDir);
        QFETCH(QStringList, fields);
        QFETCH(QString, fullPath);
        const HistoryEntry entry = ParseHistoryLine(line, historyDir);
        QCOMPARE((QStringList{entry.Datum, entry.Typ, entry.Datei, entry.Pfad}), fields);
        QCOMPARE(entry.FullPath(), fullPath);
    }

    void splitsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF, last line open") << QByteArray("a\nb") << QStringList{"a", "b"};
        // Every CR is dropped, not only one before an LF, so "a\rb\r\r\n" joins into the single
        // line "ab".
        QTest::newRow("lone CR dropped") << QByteArray("a\rb\r\r\n") << QStringList{"ab"};
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        // A final LF ends the last line without adding an empty one after it. The leading CR LF
        // and the middle LF still give empty lines.
        QTest::newRow("empty lines") << QByteArray("\r\na\n\n") << QStringList{"", "a", ""};
        QTest::newRow("CR after the last LF") << QByteArray("a\n\r") << QStringList{"a", ""};
        // Bytes are decoded as Windows-1252, not UTF-8.
        QTest::newRow("Windows-1252") << QByteArray("R\xe4\x64;NC;\x80.nc\r\n")
                                      << QStringList{QStringLiteral("Räd;NC;€.nc")};
    }
    void splitsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitHistoryLines(bytes), lines);
    }

    // The filters look at the raw line, so they take more than the type
    // column suggests.
    void filters_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("nc");
        QTest::addColumn<bool>("geo");
        QTest::newRow("NC") << "d;NC;a.nc;/x/" << true << false;
        QTest::newRow("DNC") << "d;DNC;a.nc;/x/" << true << false;
        QTest::newRow("GEO, four fields") << "d;GEO;a.geo;/x/" << false << true;
        QTest::newRow("GEO, three fields") << "d;GEO;/x/a.geo" << false << true;
        // The NC filter matches an upper-case "NC" anywhere in the line, here at the end of Datei,
        // and in the next row at the end of Datum.
        QTest::newRow("GEO of a file ending in NC") << "d;GEO;TEILNC;/x/" << true << true;
        QTest::newRow("Datum ending in NC") << "dNC;GEO;a;/x/" << true << true;
        // GEO matches a field that is exactly "GEO", even when it is Datei rather than Typ.
        QTest::newRow("Datei exactly GEO") << "d;NC;GEO;/x/" << true << true;
        QTest::newRow("lower case") << "d;nc;a;/x/" << false << false;
        QTest::newRow("geo in lower case") << "d;geo;a;/x/" << false << false;
        QTest::newRow("no type") << "d;;a;/x/" << false << false;
    }
    void filters()
    {
        QFETCH(QString, line);
        QFETCH(bool, nc);
        QFETCH(bool, geo);
        QVERIFY(MatchesFilter(line, HistoryFilter::Alle));
        QCOMPARE(MatchesFilter(line, HistoryFilter::NC), nc);
        QCOMPARE(MatchesFilter(line, HistoryFilter::GEO), geo);
    }

    void types()
    {
        QVERIFY(IsNcType(u"NC"));
        QVERIFY(IsNcType(u"DNC"));
        // IsNcType looks for "NC" inside the type; IsGeoType needs the whole type to equal "GEO".
        // Both are case-sensitive.
        QVERIFY(IsNcType(u"XNCY"));
        QVERIFY(!IsNcType(u"nc"));
        QVERIFY(IsGeoType(u"GEO"));
        QVERIFY(!IsGeoType(u"geo"));
        QVERIFY(!IsGeoType(u"GEO2"));
    }

    void folderAndGeometryArgument()
    {
        QCOMPARE(FolderOf(u"/home/nc/teil.nc"), QStringLiteral("/home/nc/"));
        QCOMPARE(FolderOf(u"C:\\NC\\teil.nc"), QStringLiteral("C:\\NC\\"));
        // A drive colon also ends the folder. A name with no folder gives a null QString.
        QCOMPARE(FolderOf(u"C:teil.nc"), QStringLiteral("C:"));
        QCOMPARE(FolderOf(u"teil.nc"), QString());
        // Each blank becomes "_&_".
        QCOMPARE(GeometryArgument(u"/home/my parts/a b.geo"), QStringLiteral("/home/my_&_parts/a_&_b.geo"));
    }

    void historyDirComesFromTheRegistry()
    {
        // NORVANE_REGISTRY names a registry export. The value Main under
        // HKEY_LOCAL_MACHINE\Software\Telvar\Path gives the folder, and both the Version 5.00 and
        // REGEDIT4 headers are read.
        const QString registry = m_dir->write(
                QStringLiteral("registry.reg"),
                "Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n\"Main\"=\"/srv/telvar/\"\r\n");
        test::EnvGuard guard("NORVANE_REGISTRY", registry.toLocal8Bit());
        QCOMPARE(ReadHistoryDir(), QStringLiteral("/srv/telvar/"));

        m_dir->write(QStringLiteral("registry.reg"), "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n");
        // Without the key the result is "?", which loadFailures shows Load treats as a failure.
        QCOMPARE(ReadHistoryDir(), QStringLiteral("?"));

        m_dir->write(QStringLiteral("registry.reg"),
                     "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n\"Main\"=dword:00000001\r\n");
        // A Main value that is not a string throws Error instead of returning a folder.
        QVERIFY_THROWS_EXCEPTION(Error, ReadHistoryDir());
    }

    void loadsNewestFirst()
    {
        // Mixed CR LF and LF endings; the entries come back in reverse file order.
        writeHistory("d1;NC;a.nc;/x/\r\nd2;GEO;b.geo;/x/\nd3;DNC;c.nc;/x/\r\n");
        HistoryFile history;
        QVERIFY(history.Load(m_historyDir, HistoryFilter::Alle));
        QCOMPARE(fullPaths(history), (QStringList{"/x/c.nc", "/x/b.geo", "/x/a.nc"}));
        // Each Load re-reads the file with the new filter rather than filtering the list already
        // held.
        QVERIFY(history.Load(m_historyDir, HistoryFilter::NC));
        QCOMPARE(fullPaths(history), (QStringList{"/x/c.nc", "/x/a.nc"}));
        QVERIFY(history.Load(m_historyDir, HistoryFilter::GEO));
        QCOMPARE(fullPaths(history), (QStringList{"/x/b.geo"}));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("historyDir");
        QTest::newRow("no file") << "telvar/";
        QTest::newRow("missing key") << "?";
        QTest::newRow("missing folder") << "nowhere/";
        QTest::newRow("a folder of that name") << "folder/";
    }
    void loadFailures()
    {
        QFETCH(QString, historyDir);
        // A folder named History.dat must not be read as the history file.
        m_dir->mkdir(QStringLiteral("folder/History.dat"));
        // On Linux "?" is a legal file name; the missing key must not find it.
        m_dir->write(QStringLiteral("?History.dat"), "d;NC;a.nc;/x/\r\n");
        const QString previous = QDir::currentPath();
        // Moved into the scratch folder so that a "?" prefix would find "?History.dat" if Load
        // used it as a path.
        QDir::setCurrent(m_dir->path());
        // The "?" row is passed as it is; the other rows become folders inside the scratch
        // directory.
        const QString dir = historyDir == QLatin1String("?") ? historyDir : m_dir->path(historyDir);
        // Loaded with one entry first, so the test also proves that a failed Load empties the
        // list.
        HistoryFile history = loaded("d;NC;old.nc;/x/\r\n");
        QFile::remove(file());
        const bool ok = history.Load(dir, HistoryFilter::Alle);
        // Restored before the checks, since a failing QVERIFY returns at once and would leave the
        // directory changed.
        QDir::setCurrent(previous);
        QVERIFY(!ok);
        QVERIFY(history.Entries().isEmpty());
    }

    // Of each full path the newest entry stays, with its own Datum and Typ,
    // in the old order; every line comes back in the four-field form.
    void purge()
    {
        // p.nc in /x/ appears in four-field form (d1) and three-field form (d3), and d3 is the
        // newer. P.nc differs only in case and counts as another path. d5 and d6 share rel/ under
        // HistoryDir.
        HistoryFile history = loaded("d1;NC;p.nc;/x/\r\n"
                                     "d2;GEO;q.geo;/x/\r\n"
                                     "d3;DNC;/x/p.nc\n"
                                     "d4;NC;P.nc;/x/\r\n"
                                     "d5;NC;r.nc;rel/\r\n"
                                     "d6;NC;r.nc;rel/\r\n");
        QCOMPARE(history.Purge(m_historyDir), Rewrite::Written);
        // d3 is written back in four-field form, and the surviving rel/ line gets HistoryDir put
        // in front. All lines end in CR LF.
        QCOMPARE(contents(file()), "d2;GEO;q.geo;/x/\r\n"
                                   "d3;DNC;p.nc;/x/\r\n"
                                   "d4;NC;P.nc;/x/\r\n"
                                   "d6;NC;r.nc;" + m_historyDir.toLocal8Bit() + "rel/\r\n");
    }

    void purgeComparesJoinedPaths()
    {
        // /x/a joined with b.nc is /x/ab.nc, the same full path as d2, so d1 goes even though its
        // Pfad and Datei differ.
        HistoryFile history = loaded("d1;NC;b.nc;/x/a\r\nd2;NC;ab.nc;/x/\r\n");
        QCOMPARE(history.Purge(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()), "d2;NC;ab.nc;/x/\r\n");
    }

    void deleteEntries()
    {
        HistoryFile history = loaded("d1;NC;a.nc;/x/\nd2;NC;b.nc;/x/\nd3;N\xc4;c.nc;/x/\n");
        // Indexes count in Entries order, newest first: of d3, d2, d1, index 1 removes d2.
        history.Remove(1);
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        // The non-ASCII byte in d3's type is written back exactly as it was read.
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd3;N\xc4;c.nc;/x/\r\n");
        // An index past the end changes nothing, and the following Save leaves the file as it was.
        history.Remove(5);
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd3;N\xc4;c.nc;/x/\r\n");
        history.Remove(0);
        history.Remove(0);
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()), QByteArray());
    }

    void emptyHistoryStaysEmpty()
    {
        HistoryFile history = loaded(QByteArray());
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()), QByteArray());
    }

    // The file is replaced, never emptied and refilled: whoever still has the
    // old one open (here: a second name for it) keeps it whole.
    void rewriteReplacesTheFile()
    {
        HistoryFile history = loaded("d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
        const QString oldName = m_dir->path(QStringLiteral("old.dat"));
        // A hard link keeps the old file reachable under a second name, so the test can see it was
        // left untouched.
        QCOMPARE(::link(QFile::encodeName(file()).constData(), QFile::encodeName(oldName).constData()), 0);
        history.Remove(0);
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\n");
        QCOMPARE(contents(oldName), "d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
    }

    // A load that failed showed nothing; the file may hold entries all the
    // same, and they must not be replaced by the empty list.
    void failedLoadWritesNothing()
    {
        HistoryFile history;
        // No file exists yet; it is written only after the failed Load.
        QVERIFY(!history.Load(m_historyDir, HistoryFilter::Alle));
        writeHistory("d1;NC;a.nc;/x/\r\nd2;NC;a.nc;/x/\r\n");
        // Both Save and Purge refuse with Stale, and the two lines with the same path stay in
        // place.
        QCOMPARE(history.Save(m_historyDir), Rewrite::Stale);
        QCOMPARE(history.Purge(m_historyDir), Rewrite::Stale);
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd2;NC;a.nc;/x/\r\n");
    }

    // A filtered list holds only some of the lines.
    void filteredListWritesNothing()
    {
        writeHistory("d1;NC;a.nc;/x/\r\nd2;GEO;b.geo;/x/\r\n");
        HistoryFile history;
        QVERIFY(history.Load(m_historyDir, HistoryFilter::NC));
        // Saving the NC-only list would drop the GEO line, so Save refuses.
        QCOMPARE(history.Save(m_historyDir), Rewrite::Stale);
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd2;GEO;b.geo;/x/\r\n");
    }

    // Lines another program appended after the load follow the list's
    // entries, on every later rewrite too.
    void appendedLinesSurvive()
    {
        HistoryFile history = loaded("d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
        append(file(), "d3;NC;/x/a.nc\n");
        // Removes d2, the newest of the loaded entries.
        history.Remove(0);
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        // The appended line stays after the kept entry. It is only re-ended with CR LF, still in
        // its three-field form, and is not added to Entries.
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd3;NC;/x/a.nc\r\n");
        QCOMPARE(history.Entries().size(), 1);

        append(file(), "d4;GEO;c.geo;/x/\r\n");
        // The file as written last is the new reference, so a line appended after that save is
        // accepted too.
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd3;NC;/x/a.nc\r\nd4;GEO;c.geo;/x/\r\n");

        // A purge counts the appended lines as the newest entries: of the
        // three lines with /x/a.nc the last one stays.
        append(file(), "d5;NC;a.nc;/x/\r\nd6;NC;b.nc;rel/\n");
        QCOMPARE(history.Purge(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()),
                 "d4;GEO;c.geo;/x/\r\nd5;NC;a.nc;/x/\r\nd6;NC;b.nc;" + m_historyDir.toLocal8Bit() + "rel/\r\n");
        // After a purge, Entries holds the surviving lines, appended ones included, newest first.
        QCOMPARE(fullPaths(history),
                 (QStringList{m_historyDir + "rel/b.nc", QStringLiteral("/x/a.nc"), QStringLiteral("/x/c.geo")}));
        // Same full path as d4's /x/c.geo, so this purge drops d4.
        append(file(), "d7;NC;c.geo;/x/\r\n");
        QCOMPARE(history.Purge(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()),
                 "d5;NC;a.nc;/x/\r\nd6;NC;b.nc;" + m_historyDir.toLocal8Bit() + "rel/\r\nd7;NC;c.geo;/x/\r\n");
    }

    void changedFileWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("now");
        QTest::newRow("rewritten") << QByteArray("d2;NC;b.nc;/x/\r\n");
        QTest::newRow("shortened") << QByteArray("d1;NC;a.nc;/x/\r\n");
        QTest::newRow("emptied") << QByteArray();
        // Appending alone would be accepted; here d2's line also changed, so the loaded part no
        // longer matches and the save is refused.
        QTest::newRow("a line changed, one appended") << QByteArray("d1;NC;a.nc;/x/\r\nd2;NC;B.nc;/x/\r\nd3;NC;c.nc;/x/\r\n");
    }
    void changedFileWritesNothing()
    {
        QFETCH(QByteArray, now);
        HistoryFile history = loaded("d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
        writeHistory(now);
        history.Remove(0);
        QCOMPARE(history.Save(m_historyDir), Rewrite::Stale);
        QCOMPARE(contents(file()), now);
    }

    void vanishedFileOrOtherDirectoryWritesNothing()
    {
        HistoryFile history = loaded("d1;NC;a.nc;/x/\r\n");
        const QString other = m_dir->mkdir(QStringLiteral("other/"));
        m_dir->write(QStringLiteral("other/History.dat"), "d1;NC;a.nc;/x/\r\n");
        // A history loaded from m_historyDir refuses to save into another folder, even when that
        // folder's file has identical contents.
        QCOMPARE(history.Save(other), Rewrite::Stale);
        QCOMPARE(contents(other + QStringLiteral("History.dat")), "d1;NC;a.nc;/x/\r\n");

        QFile::remove(file());
        // A file that has vanished is not created again.
        QCOMPARE(history.Save(m_historyDir), Rewrite::Stale);
        QVERIFY(!QFile::exists(file()));
    }

    // A rewrite puts a new file in the old one's place; it still belongs to
    // the old one's user and group, for the family's other programs and the
    // other operators.
    void rewriteKeepsOwnerAndGroup()
    {
        if (::geteuid() != 0)
            QSKIP("only root may hand a file to another user");
        HistoryFile history = loaded("d1;NC;a.nc;/x/\r\nd2;NC;a.nc;/x/\r\nd3;NC;b.nc;/x/\r\n");
        const QByteArray name = QFile::encodeName(file());
        // Owned by a user and group other than root, so a new file created by root would show a
        // different owner.
        QCOMPARE(::chown(name.constData(), test::FileRightsOf::Nobody, test::FileRightsOf::NoGroup), 0);
        QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                  | QFile::WriteGroup | QFile::ReadOther));
        const auto ownership = [&] {
            struct stat status {};
            if (::stat(name.constData(), &status) != 0)
                return QString();
            // Formatted as "uid:gid mode" with the mode in octal; empty if stat fails.
            return QStringLiteral("%1:%2 %3").arg(status.st_uid).arg(status.st_gid).arg(status.st_mode & 0777, 0, 8);
        };
        const QString before = ownership();
        QCOMPARE(before, QStringLiteral("65534:65534 664"));

        history.Remove(0);
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        QCOMPARE(ownership(), before);
        QCOMPARE(history.Purge(m_historyDir), Rewrite::Written);
        QCOMPARE(ownership(), before);
        // Save kept d1 and d2; Purge then kept d2 as the newer of the two a.nc lines.
        QCOMPARE(contents(file()), "d2;NC;a.nc;/x/\r\n");
    }

    void unwritableFolderKeepsTheFile()
    {
        HistoryFile history = loaded("d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
        // Nobody must reach the folder to find it read-only.
        const auto reachable = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        // The scratch folder stays writable by its owner, so that cleanup can remove it later.
        QFile::setPermissions(m_dir->path(), reachable | QFile::WriteOwner);
        // The history folder gets no write bit at all, so no new file can be created in it.
        QFile::setPermissions(m_historyDir, reachable);
        history.Remove(0);
        Rewrite result = Rewrite::Written;
        {
            // While this object lives, the save runs with the reduced rights; inForce confirms
            // they took effect before Save is tried.
            const test::FileRightsOf nobody;
            QVERIFY(test::FileRightsOf::inForce());
            result = history.Save(m_historyDir);
        }
        // Write access comes back before the checks, so that a failed check still leaves the
        // folder removable.
        QFile::setPermissions(m_historyDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(result, Rewrite::NotWritten);
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\nd2;NC;b.nc;/x/\r\n");
        // The list stays as the operator left it and is written once it can be.
        QCOMPARE(history.Save(m_historyDir), Rewrite::Written);
        QCOMPARE(contents(file()), "d1;NC;a.nc;/x/\r\n");
    }
};

QTEST_GUILESS_MAIN(TstHistoryFile)
#include "tst_historyfile.moc"
