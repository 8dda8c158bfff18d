#include "config/ncregistry.h"
#include "platform/error.h"
#include "support/scratchdir.h"

#include <QtTest>

using namespace norvane;
using namespace norvane::NCRegistry;

class TstNcRegistry : public QObject
{
    Q_OBJECT

private:
    test::ScratchDir m_dir;

    void useRegistry(const QByteArray &contents)
    {
        qputenv("NORVANE_REGISTRY", m_dir.write("registry.reg", contents).toLocal8Bit());
    }

    static QByteArray telvarKey(const QByteArray &values)
    {
        return "Windows Registry Editor Version 5.00\r\n\r\n"
               "[HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path]\r\n" + values;
    }

private slots:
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
        m_dir.write("norvane.ini", "[main]\r\n" + line + "\r\n");
        IniDir = m_dir.path();
        IniBase = QStringLiteral("norvane");
        IniSection = QStringLiteral("main");
        QCOMPARE(IniReadInteger(QStringLiteral("port")), port);
    }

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

    void registryStrings_data()
    {
        QTest::addColumn<QByteArray>("registry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        const QString main = QStringLiteral("\\Software\\Telvar\\Path\\Main");
        QTest::newRow("value")
            << telvarKey("\"Main\"=\"C:\\\\Telvar\\\\\"\r\n") << main << "C:\\Telvar\\";
        QTest::newRow("expandable string not expanded")
            << telvarKey("\"Main\"=hex(2):25,00,48,00,25,00,00,00\r\n") << main << "%H%";
        QTest::newRow("missing value") << telvarKey("\"Other\"=\"x\"\r\n") << main << "";
        QTest::newRow("key and value any case")
            << telvarKey("\"MAIN\"=\"/opt/telvar/\"\r\n") << QStringLiteral("\\SOFTWARE\\telvar\\path\\main")
            << "/opt/telvar/";
        QTest::newRow("default value")
            << telvarKey("@=\"default\"\r\n") << QStringLiteral("\\Software\\Telvar\\Path\\") << "default";
        QTest::newRow("missing key")
            << telvarKey("") << QStringLiteral("\\Software\\Telvar\\Other\\Main") << "?";
        QTest::newRow("number without data reads empty")
            << telvarKey("\"Main\"=hex(4):\r\n") << main << "";
        QTest::newRow("syntax error") << telvarKey("\"Main\"=\"unterminated\r\n") << main << "?";
    }
    void registryStrings()
    {
        QFETCH(QByteArray, registry);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        useRegistry(registry);
        QString value = QStringLiteral("old");
        ReadRegString(path, value);
        QCOMPARE(value, expected);
    }

    void registryFileMissing()
    {
        qputenv("NORVANE_REGISTRY", m_dir.path("nowhere.reg").toLocal8Bit());
        QString value;
        ReadRegString(RegRoot + QStringLiteral("Main"), value);
        QCOMPARE(value, QStringLiteral("?"));
    }

    void emptyPathLeavesTheValueAlone()
    {
        QString value = QStringLiteral("unchanged");
        ReadRegString(QString(), value);
        QCOMPARE(value, QStringLiteral("unchanged"));
    }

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
