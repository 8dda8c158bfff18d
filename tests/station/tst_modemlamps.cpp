#include "station/modemlamps.h"
#include "support/fakeserialport.h"

#include <QtTest>

using namespace norvane;
using namespace norvane::station;
using norvane::test::FakeSerialPort;

namespace {

const char *const LedNames[LedCount] = {"CTS", "DCD", "RTS", "DSR", "RI", "DTR", "TxD",
                                        "RxD", "CTSHold", "DSRHold", "RLSHold", "XOffHold", "XOnSend"};

// What reached the screen: each repaint as the lamp and the picture it drew,
// "CTS=2".
struct RecordingView : ModemLampsView
{
    void RepaintLed(Led led) override
    {
        repaints << QStringLiteral("%1=%2").arg(QLatin1String(LedNames[int(led)])).arg(int(lamps->Image(led)));
    }

    const ModemLamps *lamps = nullptr;
    QStringList repaints;
};

// The pictures of all thirteen lamps in repaint order, "CTS=0 DCD=0 ...".
QString pictures(const ModemLamps &lamps)
{
    QStringList texts;
    for (int n = 0; n < LedCount; ++n)
        texts << QStringLiteral("%1=%2").arg(QLatin1String(LedNames[n])).arg(int(lamps.Image(Led(n))));
    return texts.join(QLatin1Char(' '));
}

const QString RestPictures = QStringLiteral(
        "CTS=0 DCD=0 RTS=0 DSR=0 RI=0 DTR=0 TxD=3 RxD=3 CTSHold=4 DSRHold=4 RLSHold=4 XOffHold=4 XOnSend=4");

} // namespace

class TstModemLamps : public QObject
{
    Q_OBJECT

    // A window's lamps bound to its port, shown: the rest pictures are up.
    struct Window
    {
        Window()
        {
            view.lamps = &lamps;
            lamps.Attach(port);
            lamps.InitLeds();
            view.repaints.clear();
        }
        // The port opened and the port set-up read its lines.
        void open(bool cts = false, bool dsr = false, bool rlsd = false, bool ring = false)
        {
            port.SetActive(true);
            port.setInputLines(cts, dsr, rlsd, ring);
            lamps.UpdateModemLeds();
            view.repaints.clear();
        }

        FakeSerialPort port;
        RecordingView view;
        ModemLamps lamps{view};
    };

private slots:
    void restPicturesWhenThePortDoesNotOpen()
    {
        Window w;
        w.lamps.InitLeds();
        QCOMPARE(w.view.repaints.join(QLatin1Char(' ')), RestPictures);

        w.port.openable = false;
        w.port.SetActive(true);
        QVERIFY(!w.port.Active());
        QCOMPARE(pictures(w.lamps), RestPictures);
    }

    void aNewShowingStartsFromRest()
    {
        Window w;
        w.open(true, true, true, true);
        w.port.setHoldFlags(platform::fCtlHold | platform::fXOffSent);
        w.lamps.TxStarted();
        w.port.receive("x");
        w.lamps.Timer1Timer();
        QVERIFY(w.lamps.RxLedArmed());

        w.lamps.InitLeds();
        QCOMPARE(pictures(w.lamps), RestPictures);
        QVERIFY(!w.lamps.RxActivity());
        QVERIFY(!w.lamps.RxLedArmed());
    }

    void inputLines_data()
    {
        QTest::addColumn<bool>("cts");
        QTest::addColumn<bool>("dsr");
        QTest::addColumn<bool>("rlsd");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<QString>("lamps");  // CTS DCD DSR RI

        QTest::newRow("all off") << false << false << false << false << "4 4 4 4";
        QTest::newRow("CTS") << true << false << false << false << "2 4 4 4";
        QTest::newRow("DSR") << false << true << false << false << "4 4 2 4";
        QTest::newRow("RLSD") << false << false << true << false << "4 2 4 4";
        QTest::newRow("RI") << false << false << false << true << "4 4 4 2";
        QTest::newRow("all on") << true << true << true << true << "2 2 2 2";
    }

    // The port set-up reads the lines once the port is open; RTS and DTR
    // keep their grey ring.
    void inputLines()
    {
        QFETCH(bool, cts);
        QFETCH(bool, dsr);
        QFETCH(bool, rlsd);
        QFETCH(bool, ring);
        QFETCH(QString, lamps);

        Window w;
        w.port.SetActive(true);
        w.port.setInputLines(cts, dsr, rlsd, ring);
        w.view.repaints.clear();
        w.lamps.UpdateModemLeds();
        const QStringList on = lamps.split(QLatin1Char(' '));
        const QString expected = QStringLiteral("CTS=%1 DCD=%2 RTS=0 DSR=%3 RI=%4 DTR=0 TxD=3 RxD=3 "
                                                "CTSHold=4 DSRHold=4 RLSHold=4 XOffHold=4 XOnSend=4")
                                         .arg(on[0], on[1], on[2], on[3]);
        QCOMPARE(w.view.repaints.join(QLatin1Char(' ')), expected);
    }

    void inputLines_followTheLineEvent_data() { inputLines_data(); }

    // From the open port's lines off to the row's state and back, each
    // change shown whole at the line event of its batch.
    void inputLines_followTheLineEvent()
    {
        QFETCH(bool, cts);
        QFETCH(bool, dsr);
        QFETCH(bool, rlsd);
        QFETCH(bool, ring);
        QFETCH(QString, lamps);

        Window w;
        w.open();
        QString atLineState;
        connect(&w.port, &platform::TSerialPortNG::LineStateEvent, &w.lamps,
                [&] { atLineState = pictures(w.lamps); });

        w.port.setInputLines(cts, dsr, rlsd, ring);
        if (!(cts || dsr || rlsd || ring)) {
            QVERIFY(w.view.repaints.isEmpty());
            return;
        }
        QCOMPARE(atLineState, QStringLiteral("CTS=4 DCD=4 RTS=0 DSR=4 RI=4 DTR=0 TxD=3 RxD=3 "
                                             "CTSHold=4 DSRHold=4 RLSHold=4 XOffHold=4 XOnSend=4"));
        const QStringList on = lamps.split(QLatin1Char(' '));
        QCOMPARE(w.view.repaints.size(), LedCount);
        QCOMPARE(w.view.repaints.mid(0, 5),
                 (QStringList{"CTS=" + on[0], "DCD=" + on[1], "RTS=0", "DSR=" + on[2], "RI=" + on[3]}));

        w.view.repaints.clear();
        w.port.setInputLines(false, false, false, false);
        QCOMPARE(w.view.repaints.mid(0, 5), (QStringList{"CTS=4", "DCD=4", "RTS=0", "DSR=4", "RI=4"}));
    }

    void holdFlags_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QString>("lamps");  // CTSHold DSRHold RLSHold XOffHold XOnSend

        QTest::newRow("none") << quint32(0) << "4 4 4 4 4";
        QTest::newRow("fCtlHold") << quint32(platform::fCtlHold) << "2 4 4 4 4";
        QTest::newRow("fDsrHold") << quint32(platform::fDsrHold) << "4 2 4 4 4";
        QTest::newRow("fRlsHold") << quint32(platform::fRlsHold) << "4 4 2 4 4";
        QTest::newRow("fXoffHold") << quint32(platform::fXoffHold) << "4 4 4 2 4";
        QTest::newRow("fXOffSent") << quint32(platform::fXOffSent) << "4 4 4 4 2";
        QTest::newRow("fEof and fTxim have no lamp")
                << quint32(platform::fEof | platform::fTxim) << "4 4 4 4 4";
        QTest::newRow("all five") << quint32(0x1F) << "2 2 2 2 2";
    }

    // The status event changes the pictures but draws nothing; the next
    // line event shows them.
    void holdFlags()
    {
        QFETCH(quint32, flags);
        QFETCH(QString, lamps);

        Window w;
        w.open();
        w.port.setHoldFlags(flags);
        const QStringList hold = lamps.split(QLatin1Char(' '));
        QCOMPARE(pictures(w.lamps).section(QLatin1Char(' '), 8),
                 QStringLiteral("CTSHold=%1 DSRHold=%2 RLSHold=%3 XOffHold=%4 XOnSend=%5").arg(hold[0], hold[1],
                                                                                            hold[2], hold[3], hold[4]));
        QVERIFY(w.view.repaints.isEmpty());

        w.port.setInputLines(true, false, false, false);
        QCOMPARE(w.view.repaints.mid(8), (QStringList{"CTSHold=" + hold[0], "DSRHold=" + hold[1],
                                                      "RLSHold=" + hold[2], "XOffHold=" + hold[3],
                                                      "XOnSend=" + hold[4]}));
    }

    // TxD is lit from the window's write to the transmit queue running empty;
    // the line event of that batch leaves it dark.
    void txdLitWhileAWriteRuns()
    {
        Window w;
        w.open();
        w.port.holdWrites = true;
        w.port.SetActive(false);
        w.port.SendString("refused\r");
        w.lamps.TxStarted();
        QCOMPARE(w.lamps.Image(Led::TxD), LedPicture::GreenDark);
        QVERIFY(w.view.repaints.isEmpty());

        w.port.SetActive(true);
        w.port.SendString("N10 G0 X0\r");
        w.lamps.TxStarted();
        QCOMPARE(w.view.repaints, QStringList{"TxD=4"});
        // Lit already: the next write paints nothing.
        w.lamps.TxStarted();
        QCOMPARE(w.view.repaints, QStringList{"TxD=4"});

        w.port.setInputLines(true, false, false, false);
        QCOMPARE(w.lamps.Image(Led::TxD), LedPicture::GreenLit);

        w.view.repaints.clear();
        w.port.finishWrite();
        QCOMPARE(w.view.repaints.first(), QStringLiteral("TxD=3"));
        QCOMPARE(w.view.repaints.size(), 1 + LedCount);
        QCOMPARE(w.lamps.Image(Led::TxD), LedPicture::GreenDark);
    }

    // A batch lights RxD at its character event; the batch's line event
    // leaves it lit, so that the flash is seen until the blink tick.
    void rxdStaysLitUntilTheBlinkTick()
    {
        Window w;
        w.open();
        w.port.receive("%\r\nN10 G0 X0\r\n");
        QCOMPARE(w.view.repaints.size(), 1 + LedCount);
        QCOMPARE(w.view.repaints.first(), QStringLiteral("RxD=4"));
        QCOMPARE(w.view.repaints.filter(QStringLiteral("RxD")), (QStringList{"RxD=4", "RxD=4"}));
        QVERIFY(w.lamps.RxActivity());
        QVERIFY(!w.lamps.RxLedArmed());
    }

    void blink_data()
    {
        QTest::addColumn<QString>("script");  // r: a batch arrives, t: a tick, i: InitLeds
        QTest::addColumn<QList<int>>("darkAtTick");  // the ticks, from 1, that put RxD to rest

        QTest::newRow("no batch") << "ttt" << QList<int>{};
        QTest::newRow("one batch") << "rtttt" << QList<int>{2};
        QTest::newRow("two batches between ticks") << "rrtt" << QList<int>{2};
        QTest::newRow("a batch between ticks restarts the count") << "rtrttt" << QList<int>{3};
        QTest::newRow("a batch after the armed tick") << "rttrtt" << QList<int>{2, 4};
        QTest::newRow("a steady stream") << "rtrtrtrttt" << QList<int>{5};
        QTest::newRow("a new showing") << "rtitt" << QList<int>{};
    }

    // The tick after a batch arms the lamp, the next one darkens it: dark
    // 250 to 500 ms after the last batch.
    void blink()
    {
        QFETCH(QString, script);
        QFETCH(QList<int>, darkAtTick);

        Window w;
        w.open();
        QList<int> dark;
        int tick = 0;
        for (const QChar step : script) {
            if (step == QLatin1Char('r')) {
                w.port.receive("N10\r\n");
                continue;
            }
            if (step == QLatin1Char('i')) {
                w.lamps.InitLeds();
                continue;
            }
            ++tick;
            w.view.repaints.clear();
            w.lamps.Timer1Timer();
            if (!w.view.repaints.isEmpty()) {
                QCOMPARE(w.view.repaints, QStringList{"RxD=3"});
                dark << tick;
            }
        }
        QCOMPARE(dark, darkAtTick);
        QVERIFY(!w.lamps.RxActivity());
        QVERIFY(!w.lamps.RxLedArmed());
    }

    // A panel bound to another port no longer follows the first one.
    void attachMovesToTheNewPort()
    {
        Window w;
        w.open();
        FakeSerialPort other;
        other.SetActive(true);
        w.lamps.Attach(other);
        w.port.setInputLines(true, true, true, true);
        w.port.receive("x");
        QVERIFY(w.view.repaints.isEmpty());

        other.setInputLines(false, true, false, false);
        QCOMPARE(w.lamps.Image(Led::DSR), LedPicture::RedLit);
        QCOMPARE(w.lamps.Image(Led::CTS), LedPicture::GreenLit);
    }
};

QTEST_GUILESS_MAIN(TstModemLamps)
#include "tst_modemlamps.moc"
