/*
 * Checks three station helpers against scratch directories and data-driven rows.
 * FindMachineEntries lists the names directly inside a directory that end in .mfi in any case.
 * MachineCaption turns such a name into an upper-case caption. MatchesWildcard compares a name
 * with a * and ? pattern, ignoring case.
 */
#include "station/machinelist.h"
#include "support/scratchdir.h"

#include <QtTest>

using namespace norvane::station;

class TstMachineList : public QObject
{
    Q_OBJECT

private slots:
    void findsEveryKindOfEntry()
    {
        norvane::test::ScratchDir dir;
        // Each name differs from a plain .mfi name by case, repetition, a leading dot, an extra or
        // longer extension, or a missing dot; only the first five come back.
        for (const char *name : {"mill.mfi", "Drill.Mfi", "MILL.MFI", "a.mfi.mfi", ".hidden.mfi",
                                 "notes.txt", "x.mfix", "mfi", "lathe.mfi.bak"})
            dir.write(QString::fromLatin1(name), "x");
        // A directory ending in .mfi is listed like a file, while sub/deep.mfi shows that the
        // search stays out of subdirectories.
        dir.mkdir("old.mfi");
        dir.mkdir("sub");
        dir.write("sub/deep.mfi", "x");

        QStringList found = FindMachineEntries(dir.path());
        found.sort();
        QCOMPARE(found, (QStringList{".hidden.mfi", "Drill.Mfi", "MILL.MFI", "a.mfi.mfi", "mill.mfi",
                                     "old.mfi"}));
    }

    void directoryIsAPrefix()
    {
        norvane::test::ScratchDir dir;
        dir.write("Masch1.mfi", "x");
        dir.write("MASCH2.MFI", "x");
        dir.write("other.mfi", "x");
        // path() ends with a separator, so appending Masch makes the argument a directory plus a
        // name prefix; the prefix matches ignoring case, so it picks MASCH2.MFI but not other.mfi.
        QStringList found = FindMachineEntries(dir.path() + QStringLiteral("Masch"));
        found.sort();
        QCOMPARE(found, (QStringList{"MASCH2.MFI", "Masch1.mfi"}));
    }

    void backslashesNameTheSameDirectory()
    {
        norvane::test::ScratchDir dir;
        dir.write("mill.mfi", "x");
        QString windowsStyle = dir.path();
        windowsStyle.replace(QLatin1Char('/'), QLatin1Char('\\'));
        QCOMPARE(FindMachineEntries(windowsStyle), QStringList{"mill.mfi"});
    }

    void emptyDirectoryMeansTheCurrentOne()
    {
        norvane::test::ScratchDir dir;
        dir.write("here.mfi", "x");
        const QString before = QDir::currentPath();
        // The working directory is put back before QCOMPARE, because a failing comparison returns
        // at once and would leave later tests running in the scratch directory.
        QDir::setCurrent(dir.path());
        const QStringList found = FindMachineEntries(QString());
        QDir::setCurrent(before);
        QCOMPARE(found, QStringList{"here.mfi"});
    }

    void nothingToList_data()
    {
        QTest::addColumn<QString>("dirMachine");
        // Each of these gives an empty list rather than an error.
        QTest::newRow("missing directory") << "/nonexistent/norvane/";
        QTest::newRow("registry marker") << "?";
        QTest::newRow("wildcard in the directory part") << "/tm*/";
    }
    void nothingToList()
    {
        QFETCH(QString, dirMachine);
        QVERIFY(FindMachineEntries(dirMachine).isEmpty());
    }

    void captions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("lower") << "mill.mfi" << "MILL";
        QTest::newRow("mixed") << "Drill.Mfi" << "DRILL";
        // The caption is the upper-cased text before the first .MFI found ignoring case, so
        // a.mfi.mfi gives A; with no .MFI, or nothing before it, the caption is empty.
        QTest::newRow("first .MFI ends it") << "a.mfi.mfi" << "A";
        QTest::newRow("blank kept") << "dmg 50.mfi" << "DMG 50";
        QTest::newRow("umlaut") << "fräse.mfi" << "FRÄSE";
        QTest::newRow("nothing before") << ".mfi" << "";
        QTest::newRow("no .MFI") << "mill" << "";
    }
    void captions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QCOMPARE(MachineCaption(name), caption);
    }

    void wildcards_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("star") << "mill.mfi" << "*.mfi" << true;
        QTest::newRow("case") << "MILL.MFI" << "*.mfi" << true;
        QTest::newRow("longer extension") << "mill.mfix" << "*.mfi" << false;
        // The * must take a.mfi, not just a, for the pattern to reach the end of the name.
        QTest::newRow("star backtracks") << "a.mfi.mfi" << "*.mfi" << true;
        QTest::newRow("question mark") << "M1.mfi" << "M?.mfi" << true;
        QTest::newRow("question mark needs a character") << "M.mfi" << "M?.mfi" << false;
        QTest::newRow("prefix") << "Masch7.mfi" << "masch*.mfi" << true;
        QTest::newRow("umlaut case") << "FRÄSE.mfi" << "fräse*.mfi" << true;
        QTest::newRow("empty name") << "" << "*.mfi" << false;
    }
    void wildcards()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(MatchesWildcard(name, pattern), matches);
    }
};

QTEST_GUILESS_MAIN(TstMachineList)
#include "tst_machinelist.moc"
