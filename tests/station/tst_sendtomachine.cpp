// The send loop on the real port against the simulated machine on a
// pseudo-terminal: what the machine records must be the framed program,
// byte for byte, also when the machine holds the line with XOFF.

#include "platform/qtserialport.h"
#include "station/sendloop.h"
#include "support/envguard.h"
#include "support/recordingdialogs.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;
using platform::TSerialPortNG;

namespace {

// A SendView that ignores the sending flag and keeps only the latest status text, so the test can
// read what the loop reported last.
struct NullView : SendView
{
    void ShowSending(bool) override {}
    void ShowStatus(const QString &text) override { last = text; }
    QString last;
};

// Yields an empty array when the file cannot be opened, so the caller's emptiness check catches a
// missing sample as well as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stream the machine must see: lead-in line, every line with the line
// end in place of LF or CR LF, file end.
QByteArray framed(const QByteArray &program, const TransferSettings &s)
{
    // With the test's settings (four spaces before one '%', and LF as line end), the program
    // "A\r\nB\n" becomes "    %\nA\nB\n%\n".
    const QByteArray lineEnd(1, char(s.TxENDE));
    QByteArray stream = QByteArray(s.TxZVOR, char(s.TxVOR)) + QByteArray(s.TxZADATEISTART, char(s.TxZDATEISTART))
        + lineEnd;
    QList<QByteArray> lines = program.split('\n');
    // A final newline leaves an empty last piece after the split. Dropping it keeps an empty line
    // out of the stream, while a program without a final newline keeps its last line.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        stream += line + lineEnd;
    }
    return stream + QByteArray(s.TxZADATEIENDE, char(s.TxZDATEIENDE)) + lineEnd;
}

} // namespace

class TstSendToMachine : public QObject
{
    Q_OBJECT

private slots:
    void programArrivesWhole_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QStringList>("machineArgs");
        // The first row sends unhindered. The second passes arguments that make the machine hold
        // the line with XOFF, which the report check at the end confirms.
        QTest::newRow("4711 lines, fast line") << "3D_Chips.ngc" << 921600 << QStringList();
        QTest::newRow("1008 lines, XOFF pauses") << "arcspiral.ngc" << 115200
                                                 << QStringList{"--xoff-after", "4000", "--xoff-hold", "40"};
    }
    void programArrivesWhole()
    {
        QFETCH(QString, sample);
        QFETCH(int, baud);
        QFETCH(QStringList, machineArgs);

        const QString programPath = QStringLiteral(NORVANE_NC_SAMPLES "/") + sample;
        const QByteArray program = readFile(programPath);
        QVERIFY2(!program.isEmpty(), qPrintable(programPath));

        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyNC"));
        const QString record = dir.filePath(QStringLiteral("record.nc"));
        // The ini file maps COM1 to the pseudo-terminal link, and NORVANE_DIR points the program
        // at this folder, so opening COM1 below reaches the simulated machine.
        QFile ini(dir.filePath(QStringLiteral("norvane.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[ports]\nCOM1=" + link.toLocal8Bit() + "\n");
        ini.close();
        test::EnvGuard programDir("NORVANE_DIR", dir.path().toLocal8Bit());

        QProcess machine;
        machine.start(QStringLiteral(NORVANE_SIMMACHINE),
                      QStringList{"--link", link, "--baud", QString::number(baud), "--start-char", "18",
                                  "--record", record, "--exit-on-close", "--timeout", "60000", "--report",
                                  dir.filePath(QStringLiteral("report.json"))}
                          + machineArgs);
        // The simulator's first output is taken as the sign that the link exists before the port
        // tries to open it.
        QVERIFY(machine.waitForStarted() && machine.waitForReadyRead(5000));

        TransferSettings settings;
        settings.TxVOR = ' ';
        settings.TxZVOR = 4;
        settings.TxZDATEISTART = settings.TxZDATEIENDE = '%';
        settings.TxZADATEISTART = settings.TxZADATEIENDE = 1;
        settings.TxENDE = '\n';
        // Must match the --start-char value given to the machine.
        settings.TxZSTART = 18;

        test::RecordingDialogs dialogs;
        platform::QtSerialPortNG port;
        port.SetCommPort(QStringLiteral("COM1"));
        port.SetBaudRate(quint32(baud));
        port.SetFlowControl(TSerialPortNG::Handshake::XonXoff);
        port.SetActive(true);
        QVERIFY(port.Active());

        NullView view;
        SendLoop loop(port, settings, view);
        QSignalSpy ended(&loop, &SendLoop::SendEnded);
        loop.StartenClick(programPath);
        // The wait matches the simulator's own --timeout.
        QVERIFY(ended.wait(60000));
        QCOMPARE(view.last, QStringLiteral("Übertragung beendet"));

        const QByteArray expected = framed(program, settings);
        // Waits until the record holds all the expected bytes before closing the port. With
        // --exit-on-close the machine ends once the port closes, so closing early would cut the
        // record short.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(record).size(), expected.size(), 10000);
        port.SetActive(false);
        QVERIFY(machine.waitForFinished(5000));
        QCOMPARE(readFile(record), expected);
        // No dialog may have come up during the whole send.
        QVERIFY(dialogs.shown.isEmpty());

        const QJsonObject report =
            QJsonDocument::fromJson(readFile(dir.filePath(QStringLiteral("report.json")))).object();
        // Only the XOFF row checks that the machine really paused the line at least once, so that
        // row exercises the held-line path.
        if (!machineArgs.isEmpty())
            QVERIFY(report.value("xoff_episodes").toInt() > 0);
    }
};

QTEST_GUILESS_MAIN(TstSendToMachine)
#include "tst_sendtomachine.moc"
