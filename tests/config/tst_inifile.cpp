/*
 * Tests IniFile through two entry points: parse, fed raw bytes from a table of cases and queried
 * with value(section, key), and load, fed files written into a scratch directory. The cases pin
 * down the line format, the choice of text encoding from the bytes alone, and how a NUL-padded
 * tail is cut off. An expected null QString stands for a missing value or file; any other string,
 * even an empty one, stands for a present one.
 */
#include "config/inifile.h"
#include "support/scratchdir.h"

#include <QtTest>

using norvane::config::IniFile;

namespace {

// The file as Notepad saves it as "Unicode".
QByteArray utf16le(const QString &text)
{
    // The byte-order mark FF FE comes first, then each UTF-16 unit low byte first: 'ß' (U+00DF)
    // gives DF 00, '€' (U+20AC) gives AC 20.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

} // namespace

class TstIniFile : public QObject
{
    Q_OBJECT

private slots:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // null: missing

        const QByteArray paths = "[path]\r\nmain=C:\\Telvar\\\r\nmachine=C:\\Telvar\\Masch\\\r\n";
        QTest::newRow("crlf") << paths << "path" << "machine" << "C:\\Telvar\\Masch\\";
        QTest::newRow("lf") << QByteArray("[path]\nmain=/opt/telvar/\n") << "path" << "main" << "/opt/telvar/";
        // Section and key names match whatever their case.
        QTest::newRow("section any case") << paths << "PATH" << "main" << "C:\\Telvar\\";
        QTest::newRow("key any case") << paths << "path" << "MAIN" << "C:\\Telvar\\";
        QTest::newRow("missing key") << paths << "path" << "inbox" << QString();
        QTest::newRow("missing section") << paths << "main" << "main" << QString();
        QTest::newRow("blanks trimmed")
            << QByteArray("  [ main ]  \n\t port \t=\t 2 \t\n") << "main" << "port" << "2";
        QTest::newRow("blank inside value kept")
            << QByteArray("[contact]\nname1= Telvar GmbH \n") << "contact" << "name1" << "Telvar GmbH";
        QTest::newRow("double quotes dropped")
            << QByteArray("[a]\nk=\" x \"\n") << "a" << "k" << " x ";
        QTest::newRow("single quotes dropped") << QByteArray("[a]\nk='x'\n") << "a" << "k" << "x";
        QTest::newRow("unmatched quote kept") << QByteArray("[a]\nk=\"x\n") << "a" << "k" << "\"x";
        // The empty string here is not null, so the key must be found with an empty value, unlike
        // the missing-key rows above.
        QTest::newRow("empty value") << QByteArray("[a]\nk=\n") << "a" << "k" << "";
        QTest::newRow("first of two keys")
            << QByteArray("[a]\nk=1\nK=2\n") << "a" << "k" << "1";
        // Only the first section whose name matches ignoring case is searched, so k in [A] is
        // never found.
        QTest::newRow("first of two sections only")
            << QByteArray("[a]\nx=1\n[A]\nk=2\n") << "a" << "k" << QString();
        // A line beginning with a semicolon is skipped, while the next row shows that one inside a
        // value is kept.
        QTest::newRow("comment line")
            << QByteArray("[a]\n;k=1\nk=2\n") << "a" << "k" << "2";
        QTest::newRow("semicolon inside value kept")
            << QByteArray("[a]\nk=1;2\n") << "a" << "k" << "1;2";
        // The line splits at its first equals sign.
        QTest::newRow("value with equals sign")
            << QByteArray("[a]\nk=x=y\n") << "a" << "k" << "x=y";
        QTest::newRow("key before any section unreachable")
            << QByteArray("k=1\n[a]\n") << "a" << "k" << QString();
        // The literal is split in two because \xDFe would read as one hex escape; the byte DF
        // alone is not valid UTF-8 and decodes as Windows-1252.
        QTest::newRow("windows-1252")
            << QByteArray("[contact]\naddr1=Stra\xDF" "e 5\n") << "contact" << "addr1" << "Straße 5";
        QTest::newRow("no newline at the end") << QByteArray("[a]\nk=v") << "a" << "k" << "v";
        QTest::newRow("ctrl-z at the end") << QByteArray("[a]\nk=v\n\x1A") << "a" << "k" << "v";
        // "[b" lacks its closing bracket, so k stays in section [a].
        QTest::newRow("header without bracket is no header")
            << QByteArray("[a]\n[b\nk=v\n") << "a" << "k" << "v";
        QTest::newRow("utf-16le") << utf16le(QStringLiteral("[path]\r\nmain=C:\\Telvar\\\r\n")) << "path" << "main"
                                  << "C:\\Telvar\\";
        QTest::newRow("utf-16le, letters of the code page")
            << utf16le(QStringLiteral("[contact]\r\naddr1=Straße 5 €\r\n")) << "contact" << "addr1" << "Straße 5 €";
        // Text read as UTF-16 loses letters the code page lacks, shown as a question mark, while
        // the UTF-8 row below keeps them.
        QTest::newRow("utf-16le, a letter outside the code page")
            << utf16le(QStringLiteral("[contact]\r\nname1=Ωmega\r\n")) << "contact" << "name1" << "?mega";
        QTest::newRow("utf-16le, odd last byte dropped")
            << utf16le(QStringLiteral("[a]\r\nk=v")) + 'x' << "a" << "k" << "v";

        // What a Linux editor saves.
        QTest::newRow("utf-8") << QStringLiteral("[path]\nmachine=/nc/ausgang_Fräse/\n").toUtf8() << "path"
                               << "machine" << "/nc/ausgang_Fräse/";
        QTest::newRow("utf-8, a letter outside the code page")
            << QStringLiteral("[contact]\nname1=Ωmega\n").toUtf8() << "contact" << "name1" << "Ωmega";
        // The UTF-8 mark is removed before the first line is read, so the header right after it
        // still counts.
        QTest::newRow("utf-8 mark, the first section kept")
            << "\xEF\xBB\xBF" + QStringLiteral("[contact]\r\nname1=Müller\r\n").toUtf8() << "contact"
            << "name1" << "Müller";
        QTest::newRow("utf-8 mark, ascii") << QByteArray("\xEF\xBB\xBF[main]\nport=1\n") << "main" << "port"
                                           << "1";
        QTest::newRow("utf-8 mark before windows-1252")
            << QByteArray("\xEF\xBB\xBF[contact]\naddr1=Stra\xDF" "e 5\n") << "contact" << "addr1" << "Straße 5";
        // One stray E4 byte makes the whole file Windows-1252, so the valid UTF-8 pair C3 A4 is
        // read as two letters.
        QTest::newRow("windows-1252, one letter in utf-8 look")
            << QByteArray("[a]\nk=\xC3\xA4 \xE4\n") << "a" << "k" << "Ã¤ ä";

        // A file padded with NULs after a crash.
        QTest::newRow("nul padding after the last value")
            << QByteArray("[path]\r\nmachine=/nc/m/") + QByteArray(512, '\0') << "path" << "machine" << "/nc/m/";
        QTest::newRow("nul padding after the last line")
            << QByteArray("[path]\r\nmachine=/nc/m/\r\n") + QByteArray(512, '\0') << "path" << "machine"
            << "/nc/m/";
        // The length 17 is given because the literal holds a NUL that would otherwise end it; the
        // value stops at the NUL with its blanks trimmed and quotes dropped, and "rest" is
        // ignored.
        QTest::newRow("blanks before a nul dropped")
            << QByteArray("[a]\nk= \"v\" \0rest\n", 17) << "a" << "k" << "v";
        QTest::newRow("nul padding, utf-16le")
            << utf16le(QStringLiteral("[a]\r\nk=v")) + QByteArray(64, '\0') << "a" << "k" << "v";
    }
    void reads()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const auto value = IniFile::parse(contents).value(section, key);
        // Presence must match the table, and a found value must then equal it exactly.
        QCOMPARE(value.has_value(), !expected.isNull());
        if (value)
            QCOMPARE(*value, expected);
    }

    // A station copied from Windows or DOS: the names in any case.
    void findsTheFileWhateverTheCaseOfItsName_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found");  // null: none

        QTest::newRow("exact") << QStringList{"main.ini"} << "main.ini" << "main.ini";
        QTest::newRow("capitals") << QStringList{"MAIN.INI"} << "main.ini" << "MAIN.INI";
        QTest::newRow("mixed") << QStringList{"Norvane.ini"} << "norvane.ini" << "Norvane.ini";
        // With several case variants present, the exact spelling is chosen.
        QTest::newRow("exact name wins")
            << QStringList{"MAIN.INI", "Main.ini", "main.ini"} << "main.ini" << "main.ini";
        QTest::newRow("asked in capitals") << QStringList{"contact.ini"} << "CONTACT.INI" << "contact.ini";
        // A name that merely starts with the asked one does not count.
        QTest::newRow("none") << QStringList{"main.ini.bak"} << "main.ini" << QString();
    }
    void findsTheFileWhateverTheCaseOfItsName()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, asked);
        QFETCH(QString, found);
        norvane::test::ScratchDir dir;
        // Each file carries its own name as the value of file, so the result shows which one load
        // picked.
        for (const QString &name : files)
            dir.write(name, "[a]\nfile=" + name.toUtf8() + "\n");
        const auto ini = IniFile::load(dir.path(asked));
        QCOMPARE(ini.has_value(), !found.isNull());
        if (ini)
            QCOMPARE(ini->value(u"a", u"file").value_or(QString()), found);
    }

    void missingOrUnreadableFile()
    {
        norvane::test::ScratchDir dir;
        QVERIFY(!IniFile::load(dir.path("none.ini")));
        // A directory with an .ini name is rejected like a missing file.
        QVERIFY(!IniFile::load(dir.mkdir("dir.ini")));
        QVERIFY(IniFile::load(dir.write("ok.ini", "[a]\nk=v\n")));
    }
};

// Runs the tests with a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TstIniFile)
#include "tst_inifile.moc"
