/*
 * Checks SerialDeviceFor, which turns a port name such as COM3 into a device path. A [Ports] entry
 * in the settings file in NORVANE_DIR decides when it maps the port, with the key and the file
 * name matched in other case too and backslashes turned into slashes; an unmapped port or an empty
 * entry gives /dev/ttyS with the number less one, and COM0, a negative number or none at all give
 * an empty string.
 */
#include "platform/comports.h"
#include "support/envguard.h"
#include "support/scratchdir.h"

#include <QtTest>

using namespace norvane;

class TstComPorts : public QObject
{
    Q_OBJECT

private slots:
    void devices_data()
    {
        QTest::addColumn<QString>("file");  // the settings file as the station has it
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        const QString ini = QStringLiteral("norvane.ini");
        const QByteArray mapped = "[main]\r\nport=0\r\n[Ports]\r\ncom1 = /dev/ttyUSB0\r\nCOM2=\r\nCOM3=\\dev\\ttyACM0\r\n";
        QTest::newRow("mapped, any case") << ini << mapped << "COM1" << "/dev/ttyUSB0";
        // Copied from a DOS station.
        QTest::newRow("settings file in capitals") << "NORVANE.INI" << mapped << "COM1" << "/dev/ttyUSB0";
        QTest::newRow("empty mapping falls back") << ini << mapped << "COM2" << "/dev/ttyS1";
        QTest::newRow("backslashes") << ini << mapped << "COM3" << "/dev/ttyACM0";
        // Unmapped ports fall back to the number less one: COM12 gives ttyS11, and COM1 gives
        // ttyS0.
        QTest::newRow("unmapped") << ini << mapped << "COM12" << "/dev/ttyS11";
        QTest::newRow("no settings file") << ini << QByteArray() << "COM1" << "/dev/ttyS0";
        QTest::newRow("COM0 names no device") << ini << QByteArray() << "COM0" << "";
        QTest::newRow("negative number") << ini << QByteArray() << "COM-1" << "";
        QTest::newRow("no number") << ini << QByteArray() << "COM" << "";
    }
    void devices()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, settings);
        QFETCH(QString, port);
        QFETCH(QString, device);
        test::ScratchDir dir;
        // Rows without settings write no file at all.
        if (!settings.isEmpty())
            dir.write(file, settings);
        test::EnvGuard env("NORVANE_DIR", dir.path().toLocal8Bit());
        QCOMPARE(platform::SerialDeviceFor(port), device);
    }
};

QTEST_MAIN(TstComPorts)
#include "tst_comports.moc"
