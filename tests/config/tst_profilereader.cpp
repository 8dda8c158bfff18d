/*
 * Tests ProfileReader on .mfi profiles built from fixed 256-byte records by profileFromLines and
 * profileRecord. The calls go in order: SetProfileName, then SelectSection, then reads; a read
 * opens a closed profile and leaves it open. Each read scans again from the top of the file as it
 * is on disk, so changes made by another program show up. System errors during reads reach the
 * caller as an Error, while CloseProfile reports its failure in a dialog, which RecordingDialogs
 * records. Each test function gets a fresh scratch directory.
 */
#include "config/ncmachine_io.h"
#include "platform/error.h"
#include "platform/runerrors.h"
#include "profiletext.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QFile>
#include <QtTest>

#include <unistd.h>

using namespace norvane;
using norvane::config::ProfileReader;
using norvane::tools::profileFromLines;
using norvane::tools::profileRecord;

namespace {

// Closes the descriptor that holds file open, behind its owner's back, so
// that the owner's next system call on it fails as a failing medium would.
bool closeBehindTheBack(const QString &file)
{
    // Links in /proc/self/fd point at resolved paths, so the file's path is resolved too before
    // comparing.
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return ::close(fd.toInt()) == 0;
    }
    return false;
}

// A section name that stands for "no SelectSection since SetProfileName".
const QString NoSection = QStringLiteral("<none>");

} // namespace

class TstProfileReader : public QObject
{
    Q_OBJECT

private:
    // Recreated by init() before each test function and each data row, so no row sees another
    // row's files.
    std::unique_ptr<test::ScratchDir> m_dir;

    QString writeProfile(const QByteArray &bytes, const QString &name = QStringLiteral("m.mfi"))
    {
        return m_dir->write(name, bytes);
    }

    // A reader on the profile, positioned at the section given.
    void openOn(ProfileReader &reader, const QString &file, const QString &section)
    {
        reader.SetProfileName(file);
        if (section != NoSection)
            reader.SelectSection(section);
    }

private slots:
    void init() { m_dir = std::make_unique<test::ScratchDir>(); }

    // Rows fix the lookup rules: a header matches only as exact "[NAME]", in its case and without
    // blanks; after it the scan runs to the end of the file past other headers; a key matches as
    // "KEY=" at the start of a record, in its case; the first match wins, and the value is all
    // after the first '=', blanks kept.
    void lookup_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");

        const QStringList senden{"[SENDEN]", "COM=1", "[EMPFANG]", "BAUD=9600"};
        QTest::newRow("key in its section") << senden << "SENDEN" << "COM" << true << "1";
        QTest::newRow("scan runs on past the next header") << senden << "SENDEN" << "BAUD" << true << "9600";
        QTest::newRow("keys before the header are not seen") << senden << "EMPFANG" << "COM" << false << "";
        QTest::newRow("missing section") << senden << "MASCHINE" << "COM" << false << "";
        QTest::newRow("header in lower case") << QStringList{"[senden]", "COM=1"} << "SENDEN" << "COM" << false << "";
        QTest::newRow("header with leading blank") << QStringList{" [SENDEN]", "COM=1"} << "SENDEN" << "COM" << false << "";
        QTest::newRow("header with trailing blank") << QStringList{"[SENDEN] ", "COM=1"} << "SENDEN" << "COM" << false << "";
        QTest::newRow("key is a prefix, not a suffix")
            << QStringList{"[S]", "ZENDE=10", "ENDE=13"} << "S" << "ENDE" << true << "13";
        QTest::newRow("key with leading blank") << QStringList{"[S]", " ENDE=13"} << "S" << "ENDE" << false << "";
        QTest::newRow("key case-sensitive") << QStringList{"[S]", "ende=13"} << "S" << "ENDE" << false << "";
        QTest::newRow("first of two headers")
            << QStringList{"[S]", "A=1", "[S]", "B=2"} << "S" << "A" << true << "1";
        QTest::newRow("key after the second header") << QStringList{"[S]", "A=1", "[S]", "B=2"} << "S" << "B" << true << "2";
        QTest::newRow("first match wins") << QStringList{"[S]", "A=1", "A=2"} << "S" << "A" << true << "1";
        QTest::newRow("blanks belong to the value") << QStringList{"[S]", "BAUD= 9600 "} << "S" << "BAUD" << true << " 9600 ";
        QTest::newRow("value after the first =") << QStringList{"[S]", "A=b=c"} << "S" << "A" << true << "b=c";
        QTest::newRow("empty value") << QStringList{"[S]", "ZVOR="} << "S" << "ZVOR" << true << "";
        // The record holds Windows-1252 bytes and is decoded back to the same text.
        QTest::newRow("Windows-1252 text") << QStringList{"[S]", "NAME=Fräse"} << "S" << "NAME" << true << "Fräse";
        // With no section selected, an empty record acts as the header, so COM=1 before it is
        // skipped and COM=5 is found.
        QTest::newRow("no section: the empty record is the header")
            << QStringList{"COM=1", "", "COM=5"} << NoSection << "COM" << true << "5";
        QTest::newRow("no section and no empty record") << senden << NoSection << "COM" << false << "";
        QTest::newRow("empty profile") << QStringList{} << "S" << "A" << false << "";
    }
    void lookup()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(bool, found);
        QFETCH(QString, value);
        ProfileReader reader;
        openOn(reader, writeProfile(profileFromLines(records)), section);
        // Starting at "stale" shows a failed lookup sets the output to an empty string.
        QString read = QStringLiteral("stale");
        QCOMPARE(reader.ReadProfileString(key, read), found);
        QCOMPARE(read, value);
        // Every read starts again at the top: the same read gives the same.
        QCOMPARE(reader.ReadProfileString(key, read), found);
        QCOMPARE(read, value);
    }

    // The value is looked up as a string and then converted: one leading blank is skipped, a
    // trailing blank fails yet still stores 13, and a missing key stores 0, so n never keeps its
    // -7.
    void numbers_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << QStringList{"[S]", "N=13"} << true << 13;
        QTest::newRow("leading blank skipped") << QStringList{"[S]", "N= 9600"} << true << 9600;
        QTest::newRow("trailing blank") << QStringList{"[S]", "N=13 "} << false << 13;
        QTest::newRow("empty") << QStringList{"[S]", "N="} << false << 0;
        QTest::newRow("0x hex") << QStringList{"[S]", "N=0x0D"} << true << 13;
        QTest::newRow("$ hex") << QStringList{"[S]", "N=$0D"} << true << 13;
        QTest::newRow("missing") << QStringList{"[S]", "M=1"} << false << 0;
    }
    void numbers()
    {
        QFETCH(QStringList, records);
        QFETCH(bool, ok);
        QFETCH(int, value);
        ProfileReader reader;
        openOn(reader, writeProfile(profileFromLines(records)), QStringLiteral("S"));
        qint32 n = -7;
        QCOMPARE(reader.ReadProfileInt(QStringLiteral("N"), n), ok);
        QCOMPARE(n, value);
    }

    // Only a value of exactly "1" sets true; any other value found sets false, and a missing key
    // leaves the flag as it was. The result says whether the key was found.
    void flags_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("after");
        QTest::newRow("1") << "AUTO=1" << false << true << true;
        QTest::newRow("0") << "AUTO=0" << true << true << false;
        QTest::newRow("yes") << "AUTO=yes" << true << true << false;
        QTest::newRow("empty") << "AUTO=" << true << true << false;
        QTest::newRow("1 and a blank") << "AUTO=1 " << true << true << false;
        QTest::newRow("missing keeps true") << "OTHER=1" << true << false << true;
        QTest::newRow("missing keeps false") << "OTHER=1" << false << false << false;
    }
    void flags()
    {
        QFETCH(QString, record);
        QFETCH(bool, before);
        QFETCH(bool, found);
        QFETCH(bool, after);
        ProfileReader reader;
        openOn(reader, writeProfile(profileFromLines({"[S]", record})), QStringLiteral("S"));
        bool b = before;
        QCOMPARE(reader.ReadProfileFlag(QStringLiteral("AUTO"), b), found);
        QCOMPARE(b, after);
    }

    void bytesAfterTheTextAreIgnored()
    {
        // The text "ZVOR=" ends before byte 6, so the "13garbage=" written at bytes 6 to 15 is
        // never read: the string is empty and the number read fails with 0.
        QByteArray record = profileRecord(QStringLiteral("ZVOR="));
        record.replace(6, 10, "13garbage=");
        ProfileReader reader;
        openOn(reader, writeProfile(profileRecord(QStringLiteral("[S]")) + record), QStringLiteral("S"));
        QString value = QStringLiteral("stale");
        QVERIFY(reader.ReadProfileString(QStringLiteral("ZVOR"), value));
        QCOMPARE(value, QString());
        qint32 n = -1;
        QVERIFY(!reader.ReadProfileInt(QStringLiteral("ZVOR"), n));
        QCOMPARE(n, 0);
    }

    // Only whole 256-byte records count: 1000 / 256 gives 3, so the 232 bytes holding the start of
    // "C=3" are never read.
    void partialLastRecordIsNeverRead()
    {
        // 1000 bytes: three records and 232 bytes that hold a key record's start.
        const QByteArray bytes = profileFromLines({"[S]", "A=1", "B=2"}) + profileRecord(QStringLiteral("C=3")).left(232);
        QCOMPARE(bytes.size(), 1000);
        ProfileReader reader;
        openOn(reader, writeProfile(bytes), QStringLiteral("S"));
        QVERIFY(reader.OpenProfile());
        QCOMPARE(reader.ProfileRecCount(), 3);
        QString value;
        QVERIFY(reader.ReadProfileString(QStringLiteral("B"), value));
        QVERIFY(!reader.ReadProfileString(QStringLiteral("C"), value));
    }

    // ".mfi" is added unless the name contains ".mfi" in lower case anywhere; upper-case ".MFI"
    // still gets a second extension, and backslashes are left as they are.
    void profileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("without extension") << "/m/Fraese" << "/m/Fraese.mfi";
        QTest::newRow("with extension") << "/m/Fraese.mfi" << "/m/Fraese.mfi";
        QTest::newRow("extension in capitals") << "/m/FRAESE.MFI" << "/m/FRAESE.MFI.mfi";
        QTest::newRow(".mfi anywhere") << "/m/a.mfi.bak" << "/m/a.mfi.bak";
        QTest::newRow("backslashes kept") << "C:\\M\\Fraese" << "C:\\M\\Fraese.mfi";
    }
    void profileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        ProfileReader reader;
        reader.SelectSection(QStringLiteral("S"));
        reader.SetProfileName(name);
        QCOMPARE(reader.ProfileFileName(), fileName);
        // Naming a profile drops the section selected before, so SelectSection must come after
        // SetProfileName.
        QCOMPARE(reader.ProfileSection(), QByteArray());
    }

    // Opening takes backslashes as separators and finds the file whatever the case of the path,
    // but the ".mfi" rule still runs first, so "Fraese.MFI" becomes a missing "Fraese.MFI.mfi". No
    // failure shows a dialog.
    void opening_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("opens");
        QTest::newRow("as written") << "maschinen/Fraese" << true;
        QTest::newRow("backslashes") << "maschinen\\Fraese" << true;
        QTest::newRow("caption in capitals") << "MASCHINEN/FRAESE" << true;
        QTest::newRow("capital extension gets a second one") << "maschinen/Fraese.MFI" << false;
        QTest::newRow("missing") << "maschinen/Drehbank" << false;
        QTest::newRow("a directory") << "maschinen/alt" << false;
        QTest::newRow("wildcard") << "maschinen/F*" << false;
        QTest::newRow("empty") << "" << false;
    }
    void opening()
    {
        QFETCH(QString, name);
        QFETCH(bool, opens);
        test::RecordingDialogs dialogs;
        m_dir->write("maschinen/Fraese.mfi", profileFromLines({"[S]"}));
        m_dir->mkdir("maschinen/alt.mfi");
        ProfileReader reader;
        // An empty name stays empty instead of becoming the scratch directory's own path.
        reader.SetProfileName(name.isEmpty() ? name : m_dir->path(name));
        QCOMPARE(reader.OpenProfile(), opens);
        QCOMPARE(reader.ProfileIsOpen(), opens);
        // Closing succeeds even when nothing was opened.
        QVERIFY(reader.CloseProfile());
        QVERIFY(!reader.ProfileIsOpen());
        QCOMPARE(dialogs.shown, QStringList());
    }

    void readOnlyProfileOpens()
    {
        const QString file = writeProfile(profileFromLines({"[S]", "A=1"}));
        // The profile is opened for reading only, so owner read permission is enough.
        QFile::setPermissions(file, QFile::ReadOwner);
        ProfileReader reader;
        openOn(reader, file, QStringLiteral("S"));
        QString value;
        QVERIFY(reader.ReadProfileString(QStringLiteral("A"), value));
        QCOMPARE(value, QStringLiteral("1"));
    }

    void lifecycle()
    {
        test::RecordingDialogs dialogs;
        const QString first = writeProfile(profileFromLines({"[S]", "A=first"}), QStringLiteral("first.mfi"));
        const QString second = writeProfile(profileFromLines({"[S]", "A=second"}), QStringLiteral("second.mfi"));
        ProfileReader reader;
        QVERIFY(reader.CloseProfile());  // nothing open: nothing to say

        // A read on a closed profile opens it and leaves it open.
        openOn(reader, first, QStringLiteral("S"));
        QString value;
        QVERIFY(reader.ReadProfileString(QStringLiteral("A"), value));
        QVERIFY(reader.ProfileIsOpen());
        // After a match the reader keeps the key prefix it searched for and the record's
        // zero-based index; the header is record 0.
        QCOMPARE(reader.ProfileKeyPrefix(), QByteArray("A="));
        QCOMPARE(reader.ProfileRecNo(), 1);

        // Naming another file does not replace the open one.
        reader.SetProfileName(second);
        // The new name takes effect only after CloseProfile; until then reads go to the file still
        // open.
        reader.SelectSection(QStringLiteral("S"));
        QVERIFY(reader.ReadProfileString(QStringLiteral("A"), value));
        QCOMPARE(value, QStringLiteral("first"));

        QVERIFY(reader.CloseProfile());
        QVERIFY(reader.ReadProfileString(QStringLiteral("A"), value));
        QCOMPARE(value, QStringLiteral("second"));
        QCOMPARE(dialogs.shown, QStringList());
    }

    void rewindSeesTheFileAsItIsNow()
    {
        const QString file = writeProfile(profileFromLines({"[S]"}));
        ProfileReader reader;
        openOn(reader, file, QStringLiteral("S"));
        // Opening explicitly sets ProfileRecCount from the file's size at that time.
        QVERIFY(reader.OpenProfile());
        QCOMPARE(reader.ProfileRecCount(), 1);
        QString value;
        QVERIFY(!reader.ReadProfileString(QStringLiteral("A"), value));

        QFile out(file);
        QVERIFY(out.open(QIODevice::Append));
        out.write(profileFromLines({"A=added"}));
        out.close();
        // The next read rescans and sees the appended record, and the record count grows from 1 to
        // 2.
        QVERIFY(reader.ReadProfileString(QStringLiteral("A"), value));
        QCOMPARE(value, QStringLiteral("added"));
        QCOMPARE(reader.ProfileRecCount(), 2);
    }

    // Each read sees the file as it is then, also when it changed in place
    // while the profile stayed open.
    void changesBetweenReadsAreSeen_data()
    {
        // "cut inside the key record" keeps 356 bytes: the header record and a partial A record,
        // which is not counted, so A is not found.
        QTest::addColumn<QByteArray>("changed");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        const QByteArray before = profileFromLines({"[S]", "A=old", "B=1"});
        QTest::newRow("key moved") << profileFromLines({"[S]", "B=1", "A=new"}) << true << "new";
        QTest::newRow("header rewritten") << profileFromLines({"[T]", "A=old", "B=1"}) << false << "";
        QTest::newRow("cut to whole records") << before.left(256) << false << "";
        QTest::newRow("cut inside the key record") << before.left(256 + 100) << false << "";
    }
    void changesBetweenReadsAreSeen()
    {
        QFETCH(QByteArray, changed);
        QFETCH(bool, found);
        QFETCH(QString, value);
        const QString file = writeProfile(profileFromLines({"[S]", "A=old", "B=1"}));
        ProfileReader reader;
        openOn(reader, file, QStringLiteral("S"));
        QString read;
        QVERIFY(reader.ReadProfileString(QStringLiteral("A"), read));
        QCOMPARE(read, QStringLiteral("old"));

        // Another program rewrites the file while it is open here.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(changed), changed.size());
        out.close();
        QCOMPARE(reader.ReadProfileString(QStringLiteral("A"), read), found);
        QCOMPARE(read, value);
        QVERIFY(reader.ProfileIsOpen());
    }

    // The records are read in blocks; where a block ends must not matter.
    void longProfiles_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("header");
        QTest::addColumn<int>("key");  // -1: none
        QTest::newRow("header ends a block, key begins the next") << 100 << 63 << 64;
        QTest::newRow("header begins the second block") << 100 << 64 << 65;
        QTest::newRow("key three blocks on") << 300 << 10 << 250;
        QTest::newRow("key in the last record") << 200 << 0 << 199;
        QTest::newRow("no key: the scan runs to the end") << 200 << 0 << -1;
        QTest::newRow("header in the last record") << 200 << 199 << -1;
    }
    void longProfiles()
    {
        QFETCH(int, records);
        QFETCH(int, header);
        QFETCH(int, key);
        QStringList lines;
        for (int i = 0; i < records; ++i)
            lines << QStringLiteral("F%1=%1").arg(i);
        // A key before the header is never seen.
        if (header > 0)
            lines[header - 1] = QStringLiteral("A=before");
        lines[header] = QStringLiteral("[S]");
        if (key >= 0)
            lines[key] = QStringLiteral("A=found");
        ProfileReader reader;
        openOn(reader, writeProfile(profileFromLines(lines)), QStringLiteral("S"));
        QString value;
        QCOMPARE(reader.ReadProfileString(QStringLiteral("A"), value), key >= 0);
        QCOMPARE(value, key >= 0 ? QStringLiteral("found") : QString());
        if (key >= 0)
            QCOMPARE(reader.ProfileRecNo(), key);
        // The last record is reached too.
        QCOMPARE(reader.ReadProfileString(QStringLiteral("F%1").arg(records - 1), value),
                 lines.last().startsWith(QLatin1Char('F')));
    }

    void systemErrorsGoToTheCaller()
    {
        test::RecordingDialogs dialogs;
        const QString file = writeProfile(profileFromLines({"[S]", "A=1"}));
        ProfileReader reader;
        openOn(reader, file, QStringLiteral("S"));
        QVERIFY(reader.OpenProfile());
        // The next system call on the descriptor fails with EBADF.
        QVERIFY(closeBehindTheBack(file));
        QString value = QStringLiteral("kept");
        try {
            reader.ReadProfileString(QStringLiteral("A"), value);
            QFAIL("no error raised");
        } catch (const Error &e) {
            // The error text carries the errno number, and no dialog is shown for a read error.
            QCOMPARE(e.text(), QStringLiteral("E/A-Fehler %1").arg(EBADF));
        }
        QCOMPARE(value, QStringLiteral("kept"));
        // A failed read leaves the profile counted as open; closing it is left to the caller.
        QVERIFY(reader.ProfileIsOpen());
        QCOMPARE(dialogs.shown, QStringList());

        // Closing reports the failure and still ends with the profile closed.
        QVERIFY(!reader.CloseProfile());
        QCOMPARE(dialogs.shown, QStringList{"message: Fehler"});
        QVERIFY(!reader.ProfileIsOpen());
    }

    void recordCutShortRaisesTheEndOfFileError()
    {
        const QString file = writeProfile(profileFromLines({"[S]", "A=1"}));
        ProfileReader reader;
        openOn(reader, file, QStringLiteral("S"));
        QString value;
        QVERIFY(reader.ReadProfileString(QStringLiteral("A"), value));
        // Another program cuts the key record short between lookup and read.
        QVERIFY(QFile::resize(file, 256 + 100));
        value = QStringLiteral("kept");
        try {
            // ReadKeyValue reads the record found by the last lookup without scanning again, so
            // the cut record hits the end of the file.
            reader.ReadKeyValue(value);
            QFAIL("no error raised");
        } catch (const Error &e) {
            QCOMPARE(e.text(), platform::EndOfFileText);
        }
        QCOMPARE(value, QStringLiteral("kept"));
        QVERIFY(reader.ProfileIsOpen());  // the caller closes it
    }
};

QTEST_MAIN(TstProfileReader)
#include "tst_profilereader.moc"
