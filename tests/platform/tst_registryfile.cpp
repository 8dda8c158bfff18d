/*
 * Tests RegistryFile, a reader for exported registry files in the version 5.00 or REGEDIT4 form.
 * parse() turns the bytes of a file into keys and values, or gives nullopt when any line is bad
 * and fills an optional RegistryFileError with the line and a German reason; load() reads a file
 * and parses it; value() and hasKey() then look things up without regard to case. Fixtures are
 * file texts built with regFile or utf16LeWithBom, checked for decoding, value types, lookups,
 * deletion with [-key] and "name"=-, padding at the end of the file, syntax errors and every
 * truncated prefix. registryFilePath picks the file from NORVANE_REGISTRY.
 */
#include "platform/codec.h"
#include "platform/registryfile.h"
#include "support/scratchdir.h"

#include <QFile>
#include <QtTest>

using norvane::platform::RegistryFile;
using norvane::platform::RegistryValue;

namespace {

// Spelled with the full root name; the abbreviated HKLM form finds nothing.
const QString kPath = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path");
const QString kSignature5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kSignature4 = QStringLiteral("REGEDIT4");

QByteArray utf16LeWithBom(const QString &text)
{
    // After an FF FE mark, each UTF-16 code unit goes low byte first: 'A' (0x41) becomes 41 00 and
    // '€' (0x20AC) becomes AC 20. No line ends are added; callers put them in the text.
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// A version 5.00 file as UTF-8, the way people write them by hand.
QByteArray regFile(const QString &body, const QString &signature = kSignature5)
{
    // The signature line, a blank line, then body, all encoded as UTF-8 without a mark.
    return (signature + QStringLiteral("\r\n\r\n") + body).toUtf8();
}

RegistryFile parsed(const QByteArray &contents)
{
    // Aborts the whole run with qFatal rather than failing one test, since every check on a
    // fixture that does not parse would be meaningless; the bytes are printed to show which
    // fixture it was.
    std::optional<RegistryFile> file = RegistryFile::parse(contents);
    if (!file)
        qFatal("fixture does not parse:\n%s", contents.constData());
    return *file;
}

} // namespace

class TstRegistryFile : public QObject
{
    Q_OBJECT

private slots:
    void readsTypicalFile_data();
    void readsTypicalFile();
    void valueTypes_data();
    void valueTypes();
    void lookups_data();
    void lookups();
    void keysExistImplicitly_data();
    void keysExistImplicitly();
    void deletedKeys_data();
    void deletedKeys();
    void deletedValues_data();
    void deletedValues();
    void paddedFileEnd_data();
    void paddedFileEnd();
    void syntaxErrorMakesFileUnusable_data();
    void syntaxErrorMakesFileUnusable();
    void failureSaysWhere_data();
    void failureSaysWhere();
    void loadFailsWithoutReadableFile();
    void pathFromEnvironment();
    void survivesTruncatedFile();
};

void TstRegistryFile::readsTypicalFile_data()
{
    QTest::addColumn<QByteArray>("contents");

    // "Label" tells the encodings apart: read in the wrong one, ä and ü garble.
    const QString body = QStringLiteral("\r\n"
                                        "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n"
                                        "\"Main\"=\"C:\\\\Telvar\\\\\"\r\n"
                                        "\"Label\"=\"Fräse Süd\"\r\n");
    QString lfBody = body;
    lfBody.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    // The same values in each encoding the reader accepts: UTF-16LE with mark and CRLF, UTF-8 with
    // and without a mark and with LF only, and REGEDIT4 text in Windows-1252.
    QTest::newRow("utf-16le with bom, crlf") << utf16LeWithBom(kSignature5 + QStringLiteral("\r\n") + body);
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + (kSignature5 + QStringLiteral("\n") + lfBody).toUtf8();
    QTest::newRow("utf-8 without bom, lf") << (kSignature5 + QStringLiteral("\n") + lfBody).toUtf8();
    QTest::newRow("regedit4 in windows-1252")
            << norvane::platform::encodeCp1252(kSignature4 + QStringLiteral("\r\n") + body);
}

void TstRegistryFile::readsTypicalFile()
{
    QFETCH(QByteArray, contents);
    const norvane::test::ScratchDir dir;

    // Goes through load() and a real file, so reading the path is covered along with the decoding.
    const std::optional<RegistryFile> file = RegistryFile::load(dir.write("registry.reg", contents));
    QVERIFY(file);
    const std::optional<RegistryValue> main = file->value(kPath, u"Main");
    QVERIFY(main);
    QCOMPARE(main->type, quint32(RegistryValue::String));
    QCOMPARE(main->text, QStringLiteral("C:\\Telvar\\"));
    // value_or gives an empty value when Label is missing, so the comparison fails instead of
    // reading an empty optional.
    QCOMPARE(file->value(kPath, u"Label").value_or(RegistryValue()).text, QStringLiteral("Fräse Süd"));
}

void TstRegistryFile::valueTypes_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("dataText");  // what follows "V"=
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");

    // fromHex skips characters that are not hex digits, so the blanks that group the expected
    // bytes are ignored.
    const auto hex = [](const char *bytes) { return QByteArray::fromHex(bytes); };
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    // A quoted string is stored as UTF-16LE with a closing NUL: a, \, b, ", c become 61 00 5c 00
    // 62 00 22 00 63 00 and then 00 00. Text is filled only for string types, so the other rows
    // expect it empty.
    row("string with escapes") << kSignature5 << R"("a\\b\"c")" << uint(RegistryValue::String)
                               << hex("6100 5c00 6200 2200 6300 0000") << "a\\b\"c";
    row("empty string") << kSignature5 << R"("")" << uint(RegistryValue::String) << hex("0000") << "";
    // A REGEDIT4 string is read as Windows-1252 text but stored like any other string, as
    // UTF-16LE, so ä becomes e4 00.
    row("string in regedit4 file") << kSignature4 << R"("Fr)" "\u00e4" R"(se")"
                                   << uint(RegistryValue::String) << hex("4600 7200 e400 7300 6500 0000")
                                   << "Fräse";

    // Up to eight hex digits, stored as four little-endian bytes: 0000012a gives 2a 01 00 00, and
    // 7 gives 07 00 00 00.
    row("dword") << kSignature5 << "dword:0000012a" << uint(RegistryValue::DWord) << hex("2a010000") << "";
    row("dword, one digit") << kSignature5 << "dword:7" << uint(RegistryValue::DWord) << hex("07000000") << "";
    row("dword, largest") << kSignature5 << "dword:FFFFFFFF" << uint(RegistryValue::DWord) << hex("ffffffff") << "";

    // Bytes may use either case and a single digit: "0" gives 00.
    row("binary") << kSignature5 << "hex:de,AD,0" << uint(RegistryValue::Binary) << hex("dead00") << "";
    row("binary, empty") << kSignature5 << "hex:" << uint(RegistryValue::Binary) << QByteArray() << "";
    // hex(b) data keeps the order in which it is written, with no byte swapping.
    row("qword") << kSignature5 << "hex(b):01,02,03,04,05,06,07,08" << uint(RegistryValue::QWord)
                 << hex("0102030405060708") << "";
    // Multi strings keep their bytes but get no text.
    row("multi string keeps no text") << kSignature5 << "hex(7):61,00,00,00,00,00"
                                      << uint(RegistryValue::MultiString) << hex("610000000000") << "";
    // The number in hex(...) is itself hex: hex(100) is type 0x100, kept even though no named type
    // matches.
    row("unknown type keeps its number") << kSignature5 << "hex(100):01" << 0x100u << hex("01") << "";
    row("type none, empty") << kSignature5 << "hex(0):" << uint(RegistryValue::None) << QByteArray() << "";

    // Text up to the first NUL and never expanded; UTF-16LE in 5.00, 1252 in REGEDIT4.
    row("expand string, 5.00") << kSignature5 << "hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00,78,00"
                               << uint(RegistryValue::ExpandString)
                               << hex("2500540045004d0050002500000078 00") << "%TEMP%";
    // In REGEDIT4 the bytes are Windows-1252 and the text stops at the first 00, so the trailing
    // 78 stays in data only and the text is %TEMP%\ä.
    row("expand string, regedit4") << kSignature4 << "hex(2):25,54,45,4d,50,25,5c,e4,00,78"
                                   << uint(RegistryValue::ExpandString) << hex("2554454d50255ce40078")
                                   << "%TEMP%\\ä";
    // hex(1) gives a String, read as UTF-16LE in 5.00 and as Windows-1252 in REGEDIT4; "AB" needs
    // no closing NUL.
    row("string as hex, 5.00") << kSignature5 << "hex(1):41,00,42,00" << uint(RegistryValue::String)
                               << hex("41004200") << "AB";
    row("string as hex, regedit4") << kSignature4 << "hex(1):41,42,00" << uint(RegistryValue::String)
                                   << hex("414200") << "AB";

    // A trailing backslash continues the list on the next line, whose leading blanks or tab are
    // skipped; the NUL pair after 45 00 ends the text at "%TE".
    row("continued over lines") << kSignature5 << "hex(2):25,00,54,00,\\\r\n  45,00,\\\r\n\t00,00"
                                << uint(RegistryValue::ExpandString) << hex("2500540045000000") << "%TE";
    row("continued, lf only") << kSignature5 << "hex:01,\\\n  02" << uint(RegistryValue::Binary)
                              << hex("0102") << "";

    // A comment after the data, as regedit imports it.
    row("string, comment") << kSignature5 << R"("C:\\T\\" ; Verlauf)" << uint(RegistryValue::String)
                           << hex("43003a005c0054005c000000") << "C:\\T\\";
    row("string, comment without blank") << kSignature5 << R"("x";c)" << uint(RegistryValue::String)
                                         << hex("78000000") << "x";
    // A semicolon inside the quotes is data; the comment starts only after the closing quote.
    row("string holding a semicolon, comment") << kSignature5 << R"("a;b" ; c;d)" << uint(RegistryValue::String)
                                               << hex("61003b0062000000") << "a;b";
    row("dword, comment") << kSignature5 << "dword:0000012a ; Zähler" << uint(RegistryValue::DWord)
                          << hex("2a010000") << "";
    row("binary, comment") << kSignature5 << "hex:de,ad ;c" << uint(RegistryValue::Binary) << hex("dead") << "";
    // A comment may follow the continuing backslash without ending the continuation.
    row("continued, comments") << kSignature5 << "hex(2):25,00,\\ ; erste\r\n  00,00 ; zweite"
                               << uint(RegistryValue::ExpandString) << hex("25000000") << "%";
}

void TstRegistryFile::valueTypes()
{
    QFETCH(QString, signature);
    QFETCH(QString, dataText);
    QFETCH(uint, type);
    QFETCH(QByteArray, data);
    QFETCH(QString, text);

    // The line after the value shows that continuations take no more than their own lines.
    const RegistryFile file = parsed(regFile(QStringLiteral("[%1]\r\n\"V\"=%2\r\n\"After\"=\"x\"\r\n")
                                                     .arg(kPath, dataText),
                                             signature));
    const std::optional<RegistryValue> value = file.value(kPath, u"V");
    QVERIFY(value);
    QCOMPARE(value->type, type);
    // Compared as hex text, so a mismatch prints readable bytes.
    QCOMPARE(value->data.toHex(), data.toHex());
    QCOMPARE(value->text, text);
    QVERIFY(file.value(kPath, u"After"));
}

void TstRegistryFile::lookups_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("text");

    const QString other = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Telvar\\Other");
    const QString main = QStringLiteral("C:\\Telvar\\");

    // Lookup ignores case in both key and name; a value set twice in any case keeps the later
    // text, and a key opened twice merges both sections.
    QTest::newRow("string value") << kPath << "Main" << true << main;
    QTest::newRow("key in other case") << "hkey_local_machine\\SOFTWARE\\telvar\\PATH" << "Main" << true << main;
    QTest::newRow("name in other case") << kPath << "mAIN" << true << main;
    QTest::newRow("later definition wins, any case") << kPath << "Backup" << true << "D:\\Neu";
    QTest::newRow("section opened again") << kPath << "Extra" << true << "zwei Abschnitte";
    // An empty name is the default value, written @ in the file.
    QTest::newRow("default value") << kPath << "" << true << "Standard";
    QTest::newRow("no default value") << other << "" << false << "";
    QTest::newRow("missing value") << kPath << "Missing" << false << "";
    QTest::newRow("missing key") << "HKEY_LOCAL_MACHINE\\Software\\Telvar\\Nope" << "Main" << false << "";
    QTest::newRow("parent has no values") << "HKEY_LOCAL_MACHINE\\Software\\Telvar" << "Main" << false << "";
    // Each root stays separate: HKEY_CURRENT_USER has its own Main.
    QTest::newRow("other root kept") << "HKEY_CURRENT_USER\\Software\\Telvar\\Path" << "Main" << true
                                     << "Benutzer";
    // HKLM is not taken as HKEY_LOCAL_MACHINE.
    QTest::newRow("root abbreviated") << "HKLM\\Software\\Telvar\\Path" << "Main" << false << "";
}

void TstRegistryFile::lookups()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QFETCH(QString, text);

    // Comments, including indented ones, and blank lines are skipped; Path is opened a second time
    // in lower case to add Extra.
    const RegistryFile file = parsed(regFile(QStringLiteral(
            "; Pfade der Telvar-Programme\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n"
            "@=\"Standard\"\r\n"
            "\"Main\"=\"C:\\\\Telvar\\\\\"\r\n"
            "\"Backup\"=\"D:\\\\Alt\"\r\n"
            "\"BACKUP\"=\"D:\\\\Neu\"\r\n"
            "\r\n"
            "   ; eingerückter Kommentar\r\n"
            "[hkey_local_machine\\software\\telvar\\path]\r\n"
            "\"Extra\"=\"zwei Abschnitte\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Other]\r\n"
            "\"Main\"=\"anders\"\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Telvar\\Path]\r\n"
            "\"Main\"=\"Benutzer\"\r\n")));

    const std::optional<RegistryValue> value = file.value(key, name);
    QCOMPARE(value.has_value(), found);
    if (value)
        QCOMPARE(value->text, text);
}

void TstRegistryFile::keysExistImplicitly_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exists");

    // hasKey is true for a named key and for every ancestor up to its root, though none of these
    // holds values, and for a named key that has none itself; it is false for part of a name, a
    // key below a named one, a sibling never named, and another root.
    QTest::newRow("named key") << kPath << true;
    QTest::newRow("named key, other case") << "hkey_local_machine\\software\\TELVAR\\path" << true;
    // "Telvar 2" sorts between "Telvar" and "Telvar\Path".
    QTest::newRow("parent") << "HKEY_LOCAL_MACHINE\\Software\\Telvar" << true;
    QTest::newRow("grandparent") << "HKEY_LOCAL_MACHINE\\Software" << true;
    QTest::newRow("root") << "HKEY_LOCAL_MACHINE" << true;
    QTest::newRow("named key without values") << "HKEY_LOCAL_MACHINE\\Software\\Telvar 2" << true;
    // "Tel" begins "Telvar" but is not a whole part of the path.
    QTest::newRow("prefix of a name") << "HKEY_LOCAL_MACHINE\\Software\\Tel" << false;
    QTest::newRow("subkey of named key") << kPath + "\\Sub" << false;
    QTest::newRow("sibling") << "HKEY_LOCAL_MACHINE\\Software\\Telvar\\Other" << false;
    QTest::newRow("other root") << "HKEY_CURRENT_USER\\Software" << false;
    // An empty path is no key at all.
    QTest::newRow("empty path") << "" << false;
}

void TstRegistryFile::keysExistImplicitly()
{
    QFETCH(QString, key);
    QFETCH(bool, exists);

    const RegistryFile file = parsed(regFile(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n"
                                                            "\"Main\"=\"C:\\\\Telvar\\\\\"\r\n"
                                                            "[HKEY_LOCAL_MACHINE\\Software\\Telvar 2]\r\n")));
    QCOMPARE(file.hasKey(key), exists);
}

namespace {

RegistryFile deletionFixture()
{
    // The second half undoes parts of the first: "name"=- deletes a value, [-key] deletes a key
    // and everything below it, and Reborn is deleted and then defined again. Values under a [-key]
    // line, like Ignored, belong to no key.
    return parsed(regFile(QStringLiteral(
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n"
            "@=\"Standard\"\r\n"
            "\"Main\"=\"C:\\\\Telvar\\\\\"\r\n"
            "\"Old\"=\"weg\"\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path\\Sub]\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Gone\\Deep]\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Gone-Old]\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Solo\\Child]\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Reborn]\r\n"
            "\"A\"=\"1\"\r\n"
            "\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n"
            "\"OLD\"=-\r\n"
            "@=-\r\n"
            "[-HKEY_LOCAL_MACHINE\\Software\\Telvar\\Gone]\r\n"
            "[-hkey_local_machine\\software\\telvar\\path\\SUB]\r\n"
            "\"Ignored\"=\"im gelöschten Abschnitt\"\r\n"
            "[-HKEY_LOCAL_MACHINE\\Software\\Solo\\Child]\r\n"
            "[-HKEY_LOCAL_MACHINE\\Software\\Telvar\\Never]\r\n"
            "[-HKEY_LOCAL_MACHINE\\Software\\Telvar\\Reborn]\r\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Reborn]\r\n"
            "\"B\"=\"2\"\r\n")));
}

} // namespace

void TstRegistryFile::deletedKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exists");

    const QString telvar = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Telvar\\");
    // [-...Gone] also removed its subkey Deep, but not Gone-Old, which only shares its first
    // letters.
    QTest::newRow("deleted key") << telvar + "Gone" << false;
    QTest::newRow("its subkey") << telvar + "Gone\\Deep" << false;
    QTest::newRow("sibling sharing the prefix") << telvar + "Gone-Old" << true;
    // The deletion names the key in other case and still applies.
    QTest::newRow("deleted in other case") << telvar + "Path\\Sub" << false;
    QTest::newRow("parent of deleted key") << kPath << true;
    // Solo was never named itself and existed only as the parent of Child; it still exists after
    // Child is deleted.
    QTest::newRow("parent whose only child went") << "HKEY_LOCAL_MACHINE\\Software\\Solo" << true;
    QTest::newRow("that child") << "HKEY_LOCAL_MACHINE\\Software\\Solo\\Child" << false;
    // Deleting a key that was never defined is accepted and leaves nothing behind.
    QTest::newRow("never defined") << telvar + "Never" << false;
    QTest::newRow("defined again") << telvar + "Reborn" << true;
}

void TstRegistryFile::deletedKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, exists);

    // Each row parses the whole fixture afresh.
    QCOMPARE(deletionFixture().hasKey(key), exists);
}

void TstRegistryFile::deletedValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    const QString reborn = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Telvar\\Reborn");
    // "OLD"=- removes "Old", which was set in other case, and @=- removes the default value.
    QTest::newRow("deleted in other case") << kPath << "Old" << false;
    QTest::newRow("other value stays") << kPath << "Main" << true;
    QTest::newRow("deleted default") << kPath << "" << false;
    QTest::newRow("value in deleted section") << kPath + "\\Sub" << "Ignored" << false;
    // Deleting Reborn removed A; defining it again brought the key back with B only.
    QTest::newRow("value before key deleted") << reborn << "A" << false;
    QTest::newRow("value after key defined again") << reborn << "B" << true;
}

void TstRegistryFile::deletedValues()
{
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(bool, exists);

    QCOMPARE(deletionFixture().value(key, name).has_value(), exists);
}

// Ctrl-Z from an old editor, NULs from a crash: the file's values stay.
void TstRegistryFile::paddedFileEnd_data()
{
    QTest::addColumn<QByteArray>("contents");

    // The text ends right after the value, with no line end.
    const QString text = kSignature5 + QStringLiteral("\r\n\r\n[%1]\r\n\"Main\"=\"C:\\\\T\\\\\"").arg(kPath);
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16 = utf16LeWithBom(text);
    const QByteArray regedit4 = norvane::platform::encodeCp1252(
            kSignature4 + QStringLiteral("\r\n\r\n[%1]\r\n\"Main\"=\"C:\\\\T\\\\\"").arg(kPath));

    // Ctrl-Z is byte 1A: alone, after a line end, or before NULs; in UTF-16 it comes as the unit
    // 1A 00.
    QTest::newRow("utf-8, ctrl-z") << utf8 + "\x1A";
    QTest::newRow("utf-8, line end and ctrl-z") << utf8 + "\r\n\x1A";
    QTest::newRow("utf-8, nuls") << utf8 + "\r\n" + QByteArray(512, '\0');
    QTest::newRow("regedit4, ctrl-z and nuls") << regedit4 + "\r\n\x1A" + QByteArray(3, '\0');
    QTest::newRow("utf-16, ctrl-z") << utf16 + QByteArray("\x1A\0", 2);
    QTest::newRow("utf-16, nuls") << utf16 + QByteArray(512, '\0');
    // An odd count of NULs after UTF-16 text still counts as padding, whereas a trailing 'x' that
    // makes the byte count odd makes the file unusable.
    QTest::newRow("utf-16, odd count of nuls") << utf16 + QByteArray(511, '\0');
}

void TstRegistryFile::paddedFileEnd()
{
    QFETCH(QByteArray, contents);
    const std::optional<RegistryFile> file = RegistryFile::parse(contents);
    QVERIFY(file);
    QCOMPARE(file->value(kPath, u"Main").value_or(RegistryValue()).text, QStringLiteral("C:\\T\\"));
}

void TstRegistryFile::syntaxErrorMakesFileUnusable_data()
{
    QTest::addColumn<QByteArray>("contents");

    // Between good lines, so that one bad line anywhere spoils the whole file.
    const auto withLine = [](const char *line) {
        return regFile(QStringLiteral("[%1]\r\n\"Main\"=\"C:\\\\Telvar\\\\\"\r\n%2\r\n\"After\"=\"x\"\r\n")
                               .arg(kPath, QString::fromUtf8(line)));
    };
    const QString key = QStringLiteral("\r\n[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n\"Main\"=\"x\"\r\n");

    // File-wide faults: no content, no signature, a version other than the two constants, anything
    // before the signature, and UTF-16 with a byte left over.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("no signature") << key.toUtf8();
    QTest::newRow("other version") << ("Windows Registry Editor Version 4.00" + key).toUtf8();
    QTest::newRow("comment before signature") << "; Telvar\r\n" + regFile(key);
    QTest::newRow("utf-16 with odd byte count") << utf16LeWithBom(kSignature5 + key) + 'x';

    // Header faults: no closing bracket, text after it, an empty part from a doubled backslash, an
    // empty header, and a value before any header.
    QTest::newRow("header without ]") << withLine("[HKEY_LOCAL_MACHINE\\Software");
    QTest::newRow("garbage after header") << withLine("[HKEY_LOCAL_MACHINE\\Software] x");
    QTest::newRow("empty key name") << withLine("[HKEY_LOCAL_MACHINE\\\\Software]");
    QTest::newRow("empty header") << withLine("[]");
    QTest::newRow("value before any key") << regFile("\"Main\"=\"x\"\r\n" + key);

    // Value faults: the name must be quoted and followed by =, data must be present, and a string
    // must close, use only escapes the reader accepts and have nothing but a comment after it.
    QTest::newRow("unterminated name") << withLine("\"Main=\"x\"");
    QTest::newRow("name without =") << withLine("\"Main\" \"x\"");
    QTest::newRow("bare name") << withLine("Main=\"x\"");
    QTest::newRow("no data") << withLine("\"Main\"=");
    QTest::newRow("unterminated string") << withLine("\"Main\"=\"C:\\\\Telvar");
    // The last quote is escaped, so the string never closes.
    QTest::newRow("string ends in escaped quote") << withLine("\"Main\"=\"C:\\\\Telvar\\\"");
    QTest::newRow("unknown escape") << withLine("\"Main\"=\"C:\\Telvar\"");
    QTest::newRow("garbage after string") << withLine("\"Main\"=\"x\" y");
    QTest::newRow("unknown data form") << withLine("\"Main\"=qword:1");

    // dword takes one to eight hex digits right after the colon, with nothing but a comment after
    // them.
    QTest::newRow("dword with 9 digits") << withLine("\"N\"=dword:000000001");
    QTest::newRow("dword without digits") << withLine("\"N\"=dword:");
    QTest::newRow("dword not hex") << withLine("\"N\"=dword:0000000g");
    QTest::newRow("dword with garbage") << withLine("\"N\"=dword:1 2");
    QTest::newRow("dword after a blank") << withLine("\"N\"=dword: 1");
    QTest::newRow("dword with garbage before a comment") << withLine("\"N\"=dword:1 2 ; Zahl");
    QTest::newRow("string with garbage before a comment") << withLine("\"Main\"=\"x\" y ; z");

    // hex bytes are one or two hex digits separated by single commas; a trailing comma is accepted
    // only before a continuing backslash.
    QTest::newRow("bad hex digit") << withLine("\"B\"=hex:0g");
    QTest::newRow("three-digit byte") << withLine("\"B\"=hex:123");
    QTest::newRow("empty byte") << withLine("\"B\"=hex:01,,02");
    QTest::newRow("trailing comma") << withLine("\"B\"=hex:01,");
    QTest::newRow("type not hex") << withLine("\"B\"=hex(z):00");
    QTest::newRow("type empty") << withLine("\"B\"=hex():00");
    QTest::newRow("type unclosed") << withLine("\"B\"=hex(2:00");
    // The type number has nine hex digits, more than 32 bits can hold.
    QTest::newRow("type too long") << withLine("\"B\"=hex(100000000):00");
    QTest::newRow("hex without colon") << withLine("\"B\"=hex 01");
    QTest::newRow("continuation into garbage") << withLine("\"B\"=hex:01,\\\r\n  zz");
    // A continuing backslash with no line after it.
    QTest::newRow("continuation at end of file") << regFile(key + "\"B\"=hex:01,\\");
}

void TstRegistryFile::syntaxErrorMakesFileUnusable()
{
    QFETCH(QByteArray, contents);

    // One bad line gives no file at all, not even the values read before it.
    QVERIFY(!RegistryFile::parse(contents));
}

// Whoever sets the station up is told the line at fault.
void TstRegistryFile::failureSaysWhere_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("line");  // 0: the file as a whole
    QTest::addColumn<QString>("reason");

    const QString key = QStringLiteral("[%1]\r\n").arg(kPath);
    QTest::newRow("empty") << QByteArray("\r\n \r\n") << 0 << "Datei ist leer";
    QTest::newRow("no signature") << ("\r\n" + key).toUtf8() << 2
                                  << "keine Kopfzeile „Windows Registry Editor Version 5.00“ oder „REGEDIT4“";
    QTest::newRow("bad header") << regFile(key + "[HKEY_LOCAL_MACHINE\\Software\r\n") << 4
                                << "Schlüssel nicht lesbar: [HKEY_LOCAL_MACHINE\\Software";
    QTest::newRow("value before any key") << regFile("; Pfade\r\n\"Main\"=\"x\"\r\n") << 4
                                          << "Wert vor dem ersten Schlüssel: \"Main\"=\"x\"";
    QTest::newRow("bad value") << regFile(key + "\"A\"=\"1\"\r\n\r\n  \"Main\"=\"C:\\Telvar\"  \r\n") << 6
                               << "Wert nicht lesbar: \"Main\"=\"C:\\Telvar\"";
    QTest::newRow("continued list, named by its first line")
            << regFile(key + "\"B\"=hex:01,\\\r\n  02,\\\r\n  zz\r\n\"C\"=\"x\"\r\n") << 4 << "Wert nicht lesbar: \"B\"=hex:01,\\";
    QTest::newRow("utf-16 cut in a character") << utf16LeWithBom(kSignature5 + "\r\n" + key) + 'x' << 0
                                               << "UTF-16-Text endet mitten in einem Zeichen";
}

void TstRegistryFile::failureSaysWhere()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, line);
    QFETCH(QString, reason);
    // Preset to other values, so the test shows that parse() overwrites both fields.
    norvane::platform::RegistryFileError error{99, QStringLiteral("old")};
    QVERIFY(!RegistryFile::parse(contents, &error));
    QCOMPARE(error.line, line);
    QCOMPARE(error.reason, reason);
}

void TstRegistryFile::loadFailsWithoutReadableFile()
{
    const norvane::test::ScratchDir dir;
    const QByteArray good = regFile(QStringLiteral("[%1]\r\n\"Main\"=\"x\"\r\n").arg(kPath));

    // A missing file and a directory both fail to load.
    QVERIFY(!RegistryFile::load(dir.path("missing.reg")));
    QVERIFY(!RegistryFile::load(dir.mkdir("folder.reg")));

    const QString locked = dir.write("locked.reg", good);
    // The same bytes load while readable, so the failure below comes from the permissions alone.
    QVERIFY(RegistryFile::load(locked));
    QVERIFY(QFile::setPermissions(locked, {}));
    if (QFile(locked).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file");
    QVERIFY(!RegistryFile::load(locked));
}

void TstRegistryFile::pathFromEnvironment()
{
    const QByteArray saved = qgetenv("NORVANE_REGISTRY");
    // qgetenv gives the same empty array for an unset and for an empty variable, so whether it was
    // set is recorded separately.
    const bool wasSet = qEnvironmentVariableIsSet("NORVANE_REGISTRY");

    // A non-empty value is used as given; an empty or unset one falls back to
    // /etc/norvane/registry.reg.
    qputenv("NORVANE_REGISTRY", "/tmp/test.reg");
    QCOMPARE(norvane::platform::registryFilePath(), QStringLiteral("/tmp/test.reg"));
    qputenv("NORVANE_REGISTRY", "");
    QCOMPARE(norvane::platform::registryFilePath(), QStringLiteral("/etc/norvane/registry.reg"));
    qunsetenv("NORVANE_REGISTRY");
    QCOMPARE(norvane::platform::registryFilePath(), QStringLiteral("/etc/norvane/registry.reg"));

    // If it was not set before, the qunsetenv above already left it unset.
    if (wasSet)
        qputenv("NORVANE_REGISTRY", saved);
}

// A file cut off while being written: every prefix must parse or fail cleanly.
void TstRegistryFile::survivesTruncatedFile()
{
    // UTF-16LE, so prefixes also end inside a character and at odd sizes, and every kind of line
    // is cut somewhere: default value, dword, a continued list and both kinds of deletion.
    const QByteArray full = utf16LeWithBom(kSignature5 + QStringLiteral(
            "\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n"
            "@=\"Standard\"\r\n"
            "\"Main\"=\"C:\\\\Telvar\\\\\"\r\n"
            "\"N\"=dword:0000012a\r\n"
            "\"E\"=hex(2):25,00,54,00,\\\r\n  45,00,00,00\r\n"
            "\"Old\"=-\r\n"
            "[-HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path\\Sub]\r\n"));

    // Every prefix from empty up to one byte short; the result is ignored, and only returning at
    // all counts.
    for (qsizetype size = 0; size < full.size(); ++size)
        (void)RegistryFile::parse(QByteArrayView(full).first(size));
    // The full text parses, so the prefixes are cut from a file that is itself valid.
    QVERIFY(RegistryFile::parse(full));
}

QTEST_GUILESS_MAIN(TstRegistryFile)
#include "tst_registryfile.moc"
