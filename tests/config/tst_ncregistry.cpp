/*
 * Tests the NCRegistry reads: integers and strings from an INI file chosen by the globals IniDir,
 * IniBase and IniSection, and strings from a registry export named by the NORVANE_REGISTRY
 * environment variable. Each INI test sets the three globals before it reads. Each registry test
 * writes an export into the scratch directory and points the variable at it. A WarningLog captures
 * what ReadRegString prints to standard error, so each data row can state the exact report,
 * prefixed with the export's path. The tests also fix which failures clear the output, which leave
 * it untouched, and which raise an Error.
 */
#include "config/ncregistry.h"
#include "platform/error.h"
#include "support/scratchdir.h"
#include "support/warninglog.h"

#include <QtTest>

using namespace norvane;
using namespace norvane::NCRegistry;

class TstNcRegistry : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so each write replaces the file of the same name left by
    // an earlier slot or data row.
    test::ScratchDir m_dir;

    void useRegistry(const QByteArray &contents)
    {
        // Environment variables hold bytes, so the path goes through the local 8-bit encoding; the
        // next ReadRegString reads this export.
        qputenv("NORVANE_REGISTRY", m_dir.write("registry.reg", contents).toLocal8Bit());
    }

    static QByteArray plainSection(const QByteArray &values)
    {
        // Values must bring their own CRLF line ends; the header only ends its own line.
        return "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n" + values;
    }

    // As a 32-bit program's key is kept on 64-bit Windows.
    static QByteArray wow64Section(const QByteArray &values)
    {
        return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Telvar\\Path]\r\n" + values;
    }

    static QByteArray exported(const QByteArray &sections)
    {
        return "Windows Registry Editor Version 5.00\r\n\r\n" + sections;
    }

    static QByteArray telvarKey(const QByteArray &values) { return exported(plainSection(values)); }

private slots:
    // Decimal, 0x and $ hex and blanks around key and value are accepted; empty, non-numeric,
    // partly numeric or absent values all give 0, so 0 cannot tell "missing" from "port=0".
    void iniIntegers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("port");
        QTest::newRow("1") << QByteArray("port=1") << 1;
        QTest::newRow("0x2") << QByteArray("port=0x2") << 2;
        QTest::newRow("$2") << QByteArray("port=$2") << 2;
        QTest::newRow("blanks around") << QByteArray("port =  2 ") << 2;
        QTest::newRow("empty") << QByteArray("port=") << 0;
        QTest::newRow("letters") << QByteArray("port=abc") << 0;
        QTest::newRow("1a") << QByteArray("port=1a") << 0;
        QTest::newRow("missing") << QByteArray("other=1") << 0;
    }
    void iniIntegers()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, port);
        // IniBase has no extension; the file is norvane.ini, so the ".ini" comes from the read
        // itself.
        m_dir.write("norvane.ini", "[main]\r\n" + line + "\r\n");
        IniDir = m_dir.path();
        IniBase = QStringLiteral("norvane");
        IniSection = QStringLiteral("main");
        QCOMPARE(IniReadInteger(QStringLiteral("port")), port);
    }

    // Switching IniBase and IniSection between reads switches file and section; a missing key or
    // missing file sets the output to an empty QString instead of keeping "old".
    void iniStringsReadTheFileTheVariablesName()
    {
        m_dir.write("main.ini", "[path]\nmain=/opt/telvar/\n");
        m_dir.write("contact.ini", "[contact]\nname1=Telvar\n");
        IniDir = m_dir.path();
        IniBase = QStringLiteral("main");
        IniSection = QStringLiteral("path");
        QString value = QStringLiteral("old");
        IniReadString(QStringLiteral("main"), value);
        QCOMPARE(value, QStringLiteral("/opt/telvar/"));
        IniReadString(QStringLiteral("inbox"), value);
        QCOMPARE(value, QString());

        IniBase = QStringLiteral("contact");
        IniSection = QStringLiteral("contact");
        IniReadString(QStringLiteral("name1"), value);
        QCOMPARE(value, QStringLiteral("Telvar"));

        IniBase = QStringLiteral("missing");
        value = QStringLiteral("old");
        IniReadString(QStringLiteral("name1"), value);
        QCOMPARE(value, QString());
        // On a missing file the integer read gives 0 too, as for a missing key.
        QCOMPARE(IniReadInteger(QStringLiteral("name1")), 0);
    }

    // Nothing is cached: each read sees the file as it is now.
    void iniReadsSeeChanges()
    {
        IniDir = m_dir.path();
        IniBase = QStringLiteral("live");
        IniSection = QStringLiteral("main");
        m_dir.write("live.ini", "[main]\nport=1\n");
        QCOMPARE(IniReadInteger(QStringLiteral("port")), 1);
        m_dir.write("live.ini", "[main]\nport=2\n");
        QCOMPARE(IniReadInteger(QStringLiteral("port")), 2);
    }

    // A path is a key under HKEY_LOCAL_MACHINE with a leading backslash and the value name last;
    // an empty last part means the default value "@". Missing values give "" with a report, while
    // a missing key, a parse error or a missing header give "?".
    void registryStrings_data()
    {
        QTest::addColumn<QByteArray>("registry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("report");  // the line on standard error after "<file>", or none

        const QString main = QStringLiteral("\\Software\\Telvar\\Path\\Main");
        // The doubled backslashes are .reg escapes and read back as single ones.
        const QByteArray history = "\"Main\"=\"C:\\\\Telvar\\\\\"";
        const QString telvar = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path");
        QTest::newRow("value") << telvarKey(history + "\r\n") << main << "C:\\Telvar\\" << "";
        // The stored text comes back as it is: the %...% reference is not replaced.
        QTest::newRow("expandable string not expanded")
            << telvarKey("\"Main\"=hex(2):25,00,48,00,25,00,00,00\r\n") << main << "%H%" << "";
        QTest::newRow("missing value") << telvarKey("\"Other\"=\"x\"\r\n") << main << ""
                                       << ": kein Wert „Main“ in " + telvar;
        QTest::newRow("key and value any case")
            << telvarKey("\"MAIN\"=\"/opt/telvar/\"\r\n") << QStringLiteral("\\SOFTWARE\\telvar\\path\\main")
            << "/opt/telvar/" << "";
        QTest::newRow("default value")
            << telvarKey("@=\"default\"\r\n") << QStringLiteral("\\Software\\Telvar\\Path\\") << "default" << "";
        QTest::newRow("missing default value")
            << telvarKey(history + "\r\n") << QStringLiteral("\\Software\\Telvar\\Path\\") << ""
            << ": kein Wert „@“ in " + telvar;
        QTest::newRow("missing key")
            << telvarKey("") << QStringLiteral("\\Software\\Telvar\\Other\\Main") << "?"
            << ": kein Schlüssel HKEY_LOCAL_MACHINE\\Software\\Telvar\\Other";
        // hex(4) with no bytes reads as an empty string with no report, whereas dword data raises
        // an Error (see numberValueIsAnErrorAndLeavesTheValueAlone).
        QTest::newRow("number without data reads empty")
            << telvarKey("\"Main\"=hex(4):\r\n") << main << "" << "";
        QTest::newRow("syntax error") << telvarKey("\"Main\"=\"unterminated\r\n") << main << "?"
                                      << ":4: Wert nicht lesbar: \"Main\"=\"unterminated";
        QTest::newRow("no signature") << QByteArray("[HKEY_LOCAL_MACHINE]\r\n") << main << "?"
                                      << ":1: keine Kopfzeile „Windows Registry Editor Version 5.00“ oder „REGEDIT4“";

        // An export as regedit writes and imports it.
        QTest::newRow("comment after the value")
            << telvarKey(history + " ; Verlauf\r\n") << main << "C:\\Telvar\\" << "";
        // A trailing Ctrl-Z byte and, in the next row, 4096 NUL bytes after the last line are both
        // skipped.
        QTest::newRow("ctrl-z at the end") << telvarKey(history + "\r\n\x1A") << main << "C:\\Telvar\\" << "";
        QTest::newRow("nul padding at the end")
            << telvarKey(history + "\r\n") + QByteArray(4096, '\0') << main << "C:\\Telvar\\" << "";
        QTest::newRow("wow6432node") << exported(wow64Section(history + "\r\n")) << main << "C:\\Telvar\\" << "";
        // When both keys exist the plain key's value wins, whichever comes first in the file.
        QTest::newRow("wow6432node, plain key first")
            << exported(wow64Section(history + "\r\n") + plainSection("\"Main\"=\"D:\\\\Plain\\\\\"\r\n")) << main
            << "D:\\Plain\\" << "";
        // Once the plain key exists its missing value is reported and the WOW6432Node copy is not
        // used.
        QTest::newRow("wow6432node, plain key without the value")
            << exported(plainSection("") + wow64Section(history + "\r\n")) << main << ""
            << ": kein Wert „Main“ in " + telvar;
        // The report names the key that was found, here the WOW6432Node one.
        QTest::newRow("wow6432node, other value missing")
            << exported(wow64Section(history + "\r\n")) << QStringLiteral("\\Software\\Telvar\\Path\\Other") << ""
            << ": kein Wert „Other“ in HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Telvar\\Path";
    }
    void registryStrings()
    {
        QFETCH(QByteArray, registry);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(QString, report);
        useRegistry(registry);
        // Starting at "old" shows the rows that expect "" clear the output.
        QString value = QStringLiteral("old");
        test::WarningLog log;
        ReadRegString(path, value);
        QCOMPARE(value, expected);
        // An empty report column means nothing at all was written to standard error.
        QCOMPARE(log.lines, report.isEmpty() ? QStringList() : QStringList{m_dir.path("registry.reg") + report});
    }

    // An export that cannot be opened gives "?" and one line of the path, ": " and some text; the
    // text is the system's, so only its presence is checked.
    void registryFileMissing()
    {
        const QString file = m_dir.path("nowhere.reg");
        qputenv("NORVANE_REGISTRY", file.toLocal8Bit());
        QString value;
        test::WarningLog log;
        ReadRegString(RegRoot + QStringLiteral("Main"), value);
        QCOMPARE(value, QStringLiteral("?"));
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines[0].startsWith(file + ": ") && log.lines[0].size() > file.size() + 2,
                 qPrintable(log.lines[0]));
    }

    void emptyPathLeavesTheValueAlone()
    {
        QString value = QStringLiteral("unchanged");
        // An empty path is no lookup: the output keeps its value.
        ReadRegString(QString(), value);
        QCOMPARE(value, QStringLiteral("unchanged"));
    }

    // Unlike a missing value, which clears the output, dword data throws before the output is
    // touched.
    void numberValueIsAnErrorAndLeavesTheValueAlone()
    {
        useRegistry(telvarKey("\"Main\"=dword:00000001\r\n"));
        QString value = QStringLiteral("unchanged");
        try {
            ReadRegString(QStringLiteral("\\Software\\Telvar\\Path\\Main"), value);
            QFAIL("no error raised");
        } catch (const Error &e) {
            QCOMPARE(e.text(), QStringLiteral("Ungültiger Datentyp für 'Main'"));
        }
        QCOMPARE(value, QStringLiteral("unchanged"));
    }
};

QTEST_GUILESS_MAIN(TstNcRegistry)
#include "tst_ncregistry.moc"
