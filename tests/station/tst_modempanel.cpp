/*
 * Tests ModemPanel, the widget that shows the thirteen modem lamps of a serial port. It checks
 * where the child labels and lamps sit, which colour appears in the middle of each lamp after port
 * events, which lamp widgets get paint events and in what order, that the blink timer runs only
 * while RxD blinks, and how LedImageList::Draw renders each picture at several screen scales. The
 * Shown fixture binds a FakeSerialPort, sets the rest pictures and waits until the panel is
 * exposed. PaintLog records paint events by the widget's objectName.
 */
#include "station/modempanel.h"
#include "support/fakeserialport.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;
using norvane::test::FakeSerialPort;

namespace {

// Lit and dark shades of red, green and yellow, the dark ones at 0x7B. images_data maps picture
// numbers 1 to 6 to these in this order; picture 0 has no lens colour.
const QColor Red(0xFF, 0x00, 0x00);
const QColor DarkRed(0x7B, 0x00, 0x00);
const QColor Green(0x00, 0xFF, 0x00);
const QColor DarkGreen(0x00, 0x7B, 0x00);
const QColor Yellow(0xFF, 0xFF, 0x00);
const QColor DarkYellow(0x7B, 0x7B, 0x00);

// The lamps in repaint order with their places on the panel.
const char *const LampNames[LedCount] = {"CTSImage", "DCDImage", "RTSImage", "DSRImage", "RIImage",
                                         "DTRImage", "TxDImage", "RxDImage", "CTSHoldImage",
                                         "DSRHoldImage", "RLSHoldImage", "XOffHoldImage", "XOnSendImage"};

// Writes down, in order, which lamps paint.
struct PaintLog : QObject
{
    // Returns false so the lamp still paints; the filter only notes the name.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted << watched->objectName();
        return false;
    }
    QStringList painted;
};

} // namespace

class TstModemPanel : public QObject
{
    Q_OBJECT

    // A panel on the screen, bound to an open port, as a window shows it.
    struct Shown
    {
        // The port is attached before InitLeds, and the panel waits for exposure so that grab()
        // and paint events work.
        Shown()
        {
            panel.Attach(port);
            panel.InitLeds();
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
        }

        // Declared before the panel, so the port is built first and destroyed last.
        FakeSerialPort port;
        ModemPanel panel;
    };

private slots:
    void design_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QString>("caption");  // empty for a lamp

        // Group captions sit on row y=8, lamps on y=32 and lamp captions on y=48.
        QTest::newRow("Label16") << "Label16" << QPoint(8, 8) << "Verbindung";
        QTest::newRow("Label17") << "Label17" << QPoint(296, 8) << "Fluss";
        QTest::newRow("Label6") << "Label6" << QPoint(408, 8) << "XOffOn Status ";
        const struct
        {
            const char *image, *label, *caption;
            int left, captionLeft;
        } lamps[] = {
            {"DCDImage", "Label1", "DCD", 12, 8},       {"RxDImage", "Label2", "RXD", 44, 40},
            {"TxDImage", "Label10", "TXD", 76, 72},     {"DTRImage", "Label11", "DTR", 108, 104},
            {"DSRImage", "Label12", "DSR", 140, 136},   {"RTSImage", "Label13", "RTS", 172, 168},
            {"CTSImage", "Label14", "CTS", 204, 200},   {"RIImage", "Label15", "RI", 236, 240},
            {"CTSHoldImage", "Label3", "CTS", 300, 296}, {"DSRHoldImage", "Label4", "DSR", 332, 328},
            {"RLSHoldImage", "Label5", "DCD", 364, 360}, {"XOffHoldImage", "Label8", "RXD", 412, 408},
            {"XOnSendImage", "Label9", "TXD", 444, 440},
        };
        // Each entry gives two rows: the lamp with an empty caption and its label with the text.
        for (const auto &lamp : lamps) {
            QTest::newRow(lamp.image) << lamp.image << QPoint(lamp.left, 32) << QString();
            QTest::newRow(lamp.label) << lamp.label << QPoint(lamp.captionLeft, 48) << lamp.caption;
        }
    }

    void design()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, place);
        QFETCH(QString, caption);

        ModemPanel panel;
        // The panel starts hidden, 74 pixels high.
        QVERIFY(panel.isHidden());
        QCOMPARE(panel.height(), 74);
        auto *child = panel.findChild<QWidget *>(name);
        QVERIFY(child);
        QCOMPARE(child->pos(), place);
        // An empty caption marks a lamp, which must be 16×16.
        if (caption.isEmpty()) {
            QCOMPARE(child->size(), QSize(16, 16));
        } else {
            QCOMPARE(qobject_cast<QLabel *>(child)->text(), caption);
            // A lamp's caption ends before the next one begins.
            if (place.y() == 48)
                QVERIFY(child->width() <= 32);
        }
    }

    void pictures_data()
    {
        QTest::addColumn<bool>("opens");
        // Colours follow the picture numbers: 0 is no colour, 3 dark green, 4 green.
        QTest::addColumn<QList<QColor>>("centres");  // in repaint order; invalid: the panel shows through

        const QColor panel;
        // The unopened port shows the rest pictures: six lamps without a colour, TxD and RxD dark
        // green, and the five hold lamps green.
        QTest::newRow("port does not open")
                << false
                << QList<QColor>{panel, panel, panel, panel, panel, panel, DarkGreen, DarkGreen,
                                 Green, Green, Green, Green, Green};
        QTest::newRow("CTS, DCD, fCtlHold, fXOffSent on, a write under way")
                << true
                << QList<QColor>{Red, Red, panel, Green, Green, panel, Green, DarkGreen,
                                 Red, Green, Green, Green, Red};
    }

    // The screen, rendered off-screen, shows each lamp's colour in the
    // middle of its lens.
    void pictures()
    {
        QFETCH(bool, opens);
        QFETCH(QList<QColor>, centres);

        Shown s;
        s.port.openable = opens;
        s.port.SetActive(true);
        // Only an open port gets lines, hold flags and a pending write. holdWrites keeps the write
        // running, so TxD stays lit.
        if (s.port.Active()) {
            s.port.setInputLines(true, false, true, false);
            s.panel.UpdateModemLeds();
            // Set after UpdateModemLeds. The status event changes pictures without painting, and
            // grab() below still shows them.
            s.port.setHoldFlags(platform::fCtlHold | platform::fXOffSent);
            s.port.holdWrites = true;
            s.port.SendString("N10\r");
            s.panel.TxStarted();
        }

        // grab() renders the whole panel off-screen, so every lamp is drawn with its current
        // picture.
        const QImage screen = s.panel.grab().toImage();
        // (280, 40) lies on the lamp row between RI, which ends at x=252, and CTSHold, which
        // starts at x=300, so the panel's own background shows there.
        const QColor background = screen.pixelColor(280, 40);
        for (int n = 0; n < LedCount; ++n) {
            // A lamp is 16×16, so its middle is 8 pixels right of and 8 below its top left corner.
            const QPoint lamp = s.panel.LampImage(Led(n))->pos();
            const QColor expected = centres[n].isValid() ? centres[n] : background;
            QVERIFY2(screen.pixelColor(lamp + QPoint(8, 8)) == expected,
                     qPrintable(QStringLiteral("%1: %2 instead of %3")
                                        .arg(QLatin1String(LampNames[n]),
                                             screen.pixelColor(lamp + QPoint(8, 8)).name(), expected.name())));
        }
    }

    // Events of the port repaint at once, in the panel's order; the status
    // event repaints nothing, and its pictures show at the next paint.
    void repaints()
    {
        Shown s;
        s.port.SetActive(true);
        s.panel.UpdateModemLeds();
        PaintLog log;
        for (int n = 0; n < LedCount; ++n)
            s.panel.LampImage(Led(n))->installEventFilter(&log);
        // Flushes the paints from showing and attaching, so the log starts empty.
        QCoreApplication::processEvents();
        log.painted.clear();

        s.port.setHoldFlags(platform::fXoffHold);
        QCoreApplication::processEvents();
        QVERIFY(log.painted.isEmpty());
        const QPoint xoff = s.panel.LampImage(Led::XOffHold)->pos() + QPoint(8, 8);
        // The XOffHold picture changed without a paint, and grab() shows it red.
        QCOMPARE(s.panel.grab().toImage().pixelColor(xoff), Red);

        log.painted.clear();
        // A line event repaints all thirteen lamps, in LampNames order.
        s.port.setInputLines(false, true, false, false);
        QStringList all;
        for (const char *name : LampNames)
            all << QLatin1String(name);
        QCOMPARE(log.painted, all);

        log.painted.clear();
        s.port.receive("N10\r\n");
        // Received data paints RxD first, then the line event of the batch repaints all thirteen.
        QCOMPARE(log.painted, QStringList{"RxDImage"} + all);

        log.painted.clear();
        s.port.holdWrites = true;
        s.port.SendString("N10\r");
        s.panel.TxStarted();
        // Starting a write repaints only TxD.
        QCOMPARE(log.painted, QStringList{"TxDImage"});
    }

    // Both windows blink: the panel runs its own tick, but only while RxD
    // blinks; an idle window is not woken four times a second for nothing.
    void blinkTickRunsWhileRxDBlinks()
    {
        Shown s;
        // A 250 ms tick that stays off while nothing is received.
        QCOMPARE(s.panel.Timer1->interval(), 250);
        QVERIFY(!s.panel.Timer1->isActive());
        s.port.SetActive(true);
        s.port.receive("N10\r\n");
        QVERIFY(s.panel.Lamps().RxActivity());
        QVERIFY(s.panel.Timer1->isActive());
        // Waits in real time, with 2000 ms as room for the ticks that arm and then darken the
        // lamp.
        QTRY_VERIFY_WITH_TIMEOUT(!s.panel.Lamps().RxActivity(), 2000);
        QCOMPARE(s.panel.Lamps().Image(Led::RxD), LedPicture::GreenDark);
        QVERIFY(!s.panel.Timer1->isActive());
    }

    void images_data()
    {
        QTest::addColumn<int>("picture");
        QTest::addColumn<QColor>("centre");  // invalid: transparent
        QTest::addColumn<qreal>("dpr");

        const QColor none;
        const QColor colours[] = {none, DarkRed, Red, DarkGreen, Green, DarkYellow, Yellow};
        // One row for each picture at each of three screen scales.
        for (const qreal dpr : {1.0, 1.5, 2.0}) {
            for (int n = 0; n < LedPictureCount; ++n)
                QTest::addRow("%d at %.1f", n, dpr) << n << colours[n] << dpr;
        }
    }

    // Drawn at the screen's scale: as many device pixels as the scale asks,
    // transparent corners, the lens colour in the middle.
    void images()
    {
        QFETCH(int, picture);
        QFETCH(QColor, centre);
        QFETCH(qreal, dpr);

        const QPixmap pixmap = LedImageList::Draw(LedPicture(picture), dpr);
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(16, 16));
        // 16 logical pixels rounded to device pixels: 24×24 at scale 1.5, 32×32 at scale 2.
        QCOMPARE(pixmap.size(), QSize(qRound(16 * dpr), qRound(16 * dpr)));
        const QImage image = pixmap.toImage();
        // Half the device width: 8, 12 or 16 for the three scales.
        const int middle = image.width() / 2;
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 0);
        if (centre.isValid())
            QCOMPARE(image.pixelColor(middle, middle), centre);
        else
            QCOMPARE(image.pixelColor(middle, middle).alpha(), 0);
        // The ring is drawn whatever the picture.
        QVERIFY(image.pixelColor(middle, qRound(1.5 * dpr)).alpha() > 0);
    }
};

// QTEST_MAIN creates a QApplication, which the shown panel and grab() need.
QTEST_MAIN(TstModemPanel)
#include "tst_modempanel.moc"
