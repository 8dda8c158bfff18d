// The receive window on the real port against the simulated machine on a
// pseudo-terminal: a real NC program, framed with DC2 and DC4, must reach
// the hand-over file byte for byte, its lines ended with CR LF.

#include "platform/qtserialport.h"
#include "station/empfang.h"
#include "support/envguard.h"
#include "support/framedreception.h"
#include "support/recordingdialogs.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Splits the sample into lines without their ends, so that LF and CR LF samples give the same
// list. A final LF adds no empty line and a CR before LF is dropped; for example, "A\r\nB\n" gives
// "A" and "B".
QList<QByteArray> programLines(const QByteArray &program)
{
    QList<QByteArray> lines = program.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace

class TstReceiveFromMachine : public QObject
{
    Q_OBJECT

private slots:
    void programArrivesWhole_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("machineLineEnd");
        QTest::addColumn<int>("rxEnde");
        QTest::addColumn<QString>("filter");
        // machineLineEnd is passed to the simulated machine as decimal codes; the CR LF row sets
        // the window's end character to 13 and filters 10, so each line still counts once.
        QTest::newRow("4711 lines, LF") << "3D_Chips.ngc" << 921600 << "10" << 10 << "";
        QTest::newRow("1008 lines, CR LF with LF filtered") << "arcspiral.ngc" << 115200 << "13,10" << 13 << "10";
    }
    void programArrivesWhole()
    {
        QFETCH(QString, sample);
        QFETCH(int, baud);
        QFETCH(QString, machineLineEnd);
        QFETCH(int, rxEnde);
        QFETCH(QString, filter);

        const QString programPath = QStringLiteral(NORVANE_NC_SAMPLES "/") + sample;
        const QList<QByteArray> lines = programLines(readFile(programPath));
        QVERIFY2(!lines.isEmpty(), qPrintable(programPath));

        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("ttyNC"));
        QFile ini(dir.filePath(QStringLiteral("norvane.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[ports]\nCOM1=" + link.toLocal8Bit() + "\n");
        ini.close();
        // norvane.ini in this directory maps COM1 to the link that the simulated machine creates.
        test::EnvGuard programDir("NORVANE_DIR", (dir.path() + QLatin1Char('/')).toLocal8Bit());

        QProcess machine;
        // The machine sends the sample framed by 18 and 20 after a delay of 100 and exits once the
        // port closes; the test waits for its first output before the window opens the port.
        machine.start(QStringLiteral(NORVANE_SIMMACHINE),
                      QStringList{"--link", link, "--baud", QString::number(baud), "--send", programPath,
                                  "--send-start", "18", "--send-stop", "20", "--line-end", machineLineEnd,
                                  "--send-delay", "100", "--exit-on-close", "--timeout", "60000"});
        QVERIFY(machine.waitForStarted() && machine.waitForReadyRead(5000));

        StationState state;
        TransferSettings &s = state.Settings;
        test::receiveFramedByDc2Dc4(s, baud);
        s.RxFLUSS = Flow::XonXoff;
        s.RxENDE = quint8(rxEnde);
        s.RxZFILTER = filter;
        test::RecordingDialogs dialogs;
        QWidget mainWindow;
        platform::QtSerialPortNG port;
        TEForm form(state, &mainWindow, port);
        form.show();
        QCOMPARE(form.Status->currentMessage(), QStringLiteral("Com-Port geöffnet"));

        // The status reports the sample's line count once the stop character has arrived; 60
        // seconds leaves room for the slower row.
        QTRY_COMPARE_WITH_TIMEOUT(form.Status->currentMessage(),
                                  QStringLiteral("Übertragung beendet! Zeilen: %1").arg(lines.size()), 60000);
        // The close question is answered yes, so Ostrimel hides the window and the port closes,
        // which lets the machine process finish.
        dialogs.answers = {true};
        form.Ostrimel->click();
        QVERIFY(!form.isVisible());
        QVERIFY(machine.waitForFinished(5000));

        // Every line with CR LF, and the empty line that the stop character
        // ends right after the last line end.
        QByteArray expected;
        for (const QByteArray &line : lines)
            expected += line + "\r\n";
        expected += "\r\n";
        QCOMPARE(readFile(dir.filePath(QStringLiteral("Kiro.tmp"))), expected);
        QCOMPARE(dialogs.shown, QStringList{"question: " + TEForm::CloseQuestion});
    }
};

QTEST_MAIN(TstReceiveFromMachine)
#include "tst_receivefrommachine.moc"
