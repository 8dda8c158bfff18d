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
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        const QByteArray mapped = "[main]\r\nport=0\r\n[Ports]\r\ncom1 = /dev/ttyUSB0\r\nCOM2=\r\nCOM3=\\dev\\ttyACM0\r\n";
        QTest::newRow("mapped, any case") << mapped << "COM1" << "/dev/ttyUSB0";
        QTest::newRow("empty mapping falls back") << mapped << "COM2" << "/dev/ttyS1";
        QTest::newRow("backslashes") << mapped << "COM3" << "/dev/ttyACM0";
        QTest::newRow("unmapped") << mapped << "COM12" << "/dev/ttyS11";
        QTest::newRow("no settings file") << QByteArray() << "COM1" << "/dev/ttyS0";
        QTest::newRow("COM0 names no device") << QByteArray() << "COM0" << "";
        QTest::newRow("negative number") << QByteArray() << "COM-1" << "";
        QTest::newRow("no number") << QByteArray() << "COM" << "";
    }
    void devices()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, port);
        QFETCH(QString, device);
        test::ScratchDir dir;
        if (!settings.isEmpty())
            dir.write("norvane.ini", settings);
        test::EnvGuard env("NORVANE_DIR", dir.path().toLocal8Bit());
        QCOMPARE(platform::SerialDeviceFor(port), device);
    }
};

QTEST_MAIN(TstComPorts)
#include "tst_comports.moc"
