// The reception's rules from tables of received streams, the independence
// from how the port groups the bytes, and the file the received text is
// saved to.

#include "platform/error.h"
#include "station/reception.h"
#include "support/envguard.h"
#include "support/fakeserialport.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace norvane;
using namespace norvane::station;
using norvane::test::FakeSerialPort;

namespace {

// The window as the reception sees it. Buttons as a text of five marks in
// the order Starten, Stoppen, Speichern, Ostrimel, Beenden, "+" enabled; the
// window starts with "+---+".
struct RecordingView : ReceptionView
{
    // The mark's index is the button's enum value, so the order of the five marks must match the
    // order of RxButton.
    void SetButtonEnabled(RxButton button, bool enabled) override { buttons[int(button)] = enabled ? '+' : '-'; }
    void ShowStatus(const QString &text) override { statuses.append(text); }
    void AppendLines(const QByteArray &lines) override { text += lines; }
    void ClearBuffer() override { text.clear(); }
    // Any byte in the text counts as held lines, even a single empty line "\r\n" or text with no
    // line end.
    bool BufferHoldsLines() const override { return !text.isEmpty(); }
    bool DebugMode() const override { return debug; }

    // A fresh view has only the first and last marks enabled; rows that expect "+---+" after a
    // stop mean the reception ended with this same pattern.
    QString buttons = QStringLiteral("+---+");
    // Every status is kept in order: rules() compares only the last one, and statusTexts()
    // compares the whole list.
    QStringList statuses;
    QByteArray text;
    bool debug = false;
};

// Receive values with DC2 and DC4 framing and LF line ends unless a row says otherwise.
struct Profile
{
    QString filter = QString();
    // A start of 0 means the first byte received starts the reception and is not stored, as the
    // "start 0" row shows.
    int start = 18;
    int stop = 20;
    // 0 means no end character; with stop also 0, no byte stops the reception, so a NUL is stored
    // as data.
    int end = 0;
    // The rig's Show() turns a line end of 0 into 13, which showResets() checks.
    int lineEnd = 10;
    // Under Flow::XonXoff, bytes 17 and 19 are dropped as handshake unless they are the profile's
    // start or stop.
    int flow = Flow::None;

    // Each int is narrowed to quint8, so rows must keep start, stop, end and line end within
    // 0..255.
    TransferSettings settings() const
    {
        TransferSettings s;
        s.RxZFILTER = filter;
        s.RxZSTART = quint8(start);
        s.RxZSTOP = quint8(stop);
        s.RxZENDE = quint8(end);
        s.RxENDE = quint8(lineEnd);
        s.RxFLUSS = quint8(flow);
        return s;
    }
};

// The buffer's text: every line followed by CR LF.
QByteArray lines(const QList<QByteArray> &list)
{
    // For example, {"A", ""} gives "A\r\n\r\n", and an empty list gives an empty text, which is
    // the buffer of a reception that stored nothing.
    QByteArray text;
    for (const QByteArray &line : list)
        text += line + "\r\n";
    return text;
}

// No row expects "both?", so a reception that reports receiving and stopped at once fails every
// comparison.
QString stateOf(const Reception &rx)
{
    if (rx.RxReceiving())
        return rx.RxStopped() ? QStringLiteral("both?") : QStringLiteral("receiving");
    return rx.RxStopped() ? QStringLiteral("stopped") : QStringLiteral("idle");
}

// A reception in a freshly shown window.
struct Rig
{
    // The settings are built first so that the reception, declared after them, receives a fully
    // set-up object.
    explicit Rig(const Profile &profile = {})
        : settings(profile.settings())
    {
        // Show() runs as the window's opening does, so every row starts from a shown, idle
        // reception.
        rx.Show();
    }

    // Steps: "@show", "@start", "@stop", "@debug" (toggles the mark), else a block.
    void run(const QList<QByteArray> &steps)
    {
        // Steps run in order. Any other text, an empty one included, goes to Receive() as one
        // block, so a block can never be exactly "@show", "@start", "@stop" or "@debug".
        for (const QByteArray &step : steps) {
            if (step == "@show")
                rx.Show();
            else if (step == "@start")
                rx.StartenClick();
            else if (step == "@stop")
                rx.StoppenClick();
            else if (step == "@debug")
                view.debug = !view.debug;
            else
                rx.Receive(step);
        }
    }

    // Everything a grouping of the bytes must not change.
    QString snapshot() const
    {
        // Buffer and partial line go in as spaced hex, so a difference shows as byte values. An
        // empty status list yields an empty string through value().
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(QString::fromLatin1(view.text.toHex(' ')), QString::fromLatin1(rx.RxLine().toHex(' ')))
            .arg(rx.RxLineCount())
            .arg(view.statuses.value(view.statuses.size() - 1), view.buttons, stateOf(rx))
            .arg(rx.RxSaved());
    }

    // settings and view are declared before rx because rx's initializer takes them, and members
    // are built in declaration order.
    TransferSettings settings;
    RecordingView view;
    Reception rx{settings, view};
};

} // namespace

// Registering Profile lets it be a column type of the data tables below.
Q_DECLARE_METATYPE(Profile)

class TstReception : public QObject
{
    Q_OBJECT

private slots:
    void rules_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<QList<QByteArray>>("steps");
        QTest::addColumn<QList<QByteArray>>("expectedLines");
        QTest::addColumn<QByteArray>("expectedRxLine");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("saved");

        using L = QList<QByteArray>;
        // The count is appended per row, for example ended + "2" for two counted lines.
        const QString ended = QStringLiteral("Übertragung beendet! Zeilen: ");

        // The filter drops every code whose decimal text occurs in it.
        QTest::newRow("filter 10,13 drops 0 1 3 10 13")
            << Profile{.filter = "10,13"} << L{QByteArray("\x12" "A\0\x01\x02\x03\x04\r\nB\x14", 11)}
            << L{"A\x02\x04" "B"} << QByteArray() << 0 << ended + "0" << "+---+" << "stopped" << false;
        // Filter "1" drops only code 1: the text "11" of 0x0b and "19" of 0x13 do not occur in
        // "1". The line ends at LF, and the stop adds an empty line; the count stays 1.
        QTest::newRow("filter 1 lets 10 to 19 through")
            << Profile{.filter = "1"} << L{"\x12" "A\x01\x0b\x13\n\x14"} << L{"A\x0b\x13", ""} << QByteArray() << 1
            << ended + "1" << "+-+++" << "stopped" << false;
        // Codes 1, 2, 7, 12, 27 and 127 are dropped, but the characters '1', '2' and '7' are codes
        // 49, 50 and 55, which do not occur in "127", so they stay as data.
        QTest::newRow("filter 127")
            << Profile{.filter = "127"} << L{"\x12\x01\x02\x07\x0c\x1b\x7f\x03" "127\n"} << L{"\x03" "127"}
            << QByteArray() << 1 << "Zeilen: 1" << "-+---" << "receiving" << false;
        // The filter removes every CR before the line-end test, so nothing ends a line; the stop
        // writes "ABCD" as a last line that is not counted.
        QTest::newRow("filter first: no line ever ends")
            << Profile{.filter = "13", .lineEnd = 13} << L{"\x12" "A\rB\rC", "D\r\x14"} << L{"ABCD"} << QByteArray()
            << 0 << ended + "0" << "+---+" << "stopped" << false;
        // The filter removes 0x14 before the stop test, so B stays the partial line and the
        // reception goes on; while receiving only the second mark is on.
        QTest::newRow("filtered stop character has no effect")
            << Profile{.filter = "20"} << L{"\x12" "A\n\x14" "B"} << L{"A"} << QByteArray("B") << 1 << "Zeilen: 1"
            << "-+---" << "receiving" << false;

        // Starting.
        QTest::newRow("start 0: the first byte starts, unstored")
            << Profile{.start = 0, .stop = 0} << L{"%\nN1\n"} << L{"", "N1"} << QByteArray() << 2 << "Zeilen: 2"
            << "-+---" << "receiving" << false;
        // '%' is code 37. The stop writes the partial "C" as a line without counting it, so the
        // count stays 1.
        QTest::newRow("start 37: bytes before it ignored, later % is data")
            << Profile{.start = 37} << L{"xy%AB%\nC\x14"} << L{"AB%", "C"} << QByteArray() << 1 << ended + "1"
            << "+-+++" << "stopped" << false;
        // Before any start byte, nothing is stored and no status is shown; the reception stays
        // saved.
        QTest::newRow("only idle bytes: nothing recorded")
            << Profile{} << L{"N10 G0\n"} << L{} << QByteArray() << 0 << "" << "+---+" << "idle" << true;
        // The start byte alone stores nothing, so the reception stays saved.
        QTest::newRow("start byte only") << Profile{} << L{"\x12"} << L{} << QByteArray() << 0
                                         << "Übertragung läuft ..." << "-+---" << "receiving" << true;

        // Stopping.
        QTest::newRow("stop mid-line drops the rest of the block")
            << Profile{} << L{"\x12" "A\nBC\x14" "DE\nF", "G\n"} << L{"A", "BC"} << QByteArray() << 1 << ended + "1"
            << "+-+++" << "stopped" << false;
        // The empty partial line after the LF is still written out by the stop, so the buffer ends
        // with an empty line.
        QTest::newRow("stop right after a line end adds an empty line")
            << Profile{} << L{"\x12" "A\n\x14"} << L{"A", ""} << QByteArray() << 1 << ended + "1" << "+-+++"
            << "stopped" << false;
        // The stop writes "AB" to the buffer, yet with no counted line the save and the mark after
        // it stay off.
        QTest::newRow("stop with an empty buffer leaves saving off")
            << Profile{} << L{"\x12" "AB\x14"} << L{"AB"} << QByteArray() << 0 << ended + "0" << "+---+"
            << "stopped" << false;
        // Byte 4 as end character ends the reception exactly as the stop byte does.
        QTest::newRow("end character stops as well")
            << Profile{.end = 4} << L{"\x12" "A\n\x04"} << L{"A", ""} << QByteArray() << 1 << ended + "1" << "+-+++"
            << "stopped" << false;
        // With stop 0 and end 0 nothing stops the reception; the length 5 keeps the NUL inside the
        // literal.
        QTest::newRow("no stop characters: NUL is data")
            << Profile{.stop = 0} << L{QByteArray("\x12" "A\0B\n", 5)} << L{QByteArray("A\0B", 3)} << QByteArray()
            << 1 << "Zeilen: 1" << "-+---" << "receiving" << false;
        // The first LF stops the reception, so A is written as an uncounted line and "B\n" is
        // discarded.
        QTest::newRow("stop equal to line end: the stop wins")
            << Profile{.stop = 10} << L{"\x12" "A\nB\n"} << L{"A"} << QByteArray() << 0 << ended + "0" << "+---+"
            << "stopped" << false;
        // The first 0x14 starts (the leading x is ignored), and the next 0x14 stops.
        QTest::newRow("start equal to stop")
            << Profile{.start = 20} << L{"x\x14" "AB\nC\x14"} << L{"AB", "C"} << QByteArray() << 1 << ended + "1"
            << "+-+++" << "stopped" << false;
        // The stop writes one empty line, but the reception still counts as saved.
        QTest::newRow("start and stop only: one empty line, nothing to save")
            << Profile{} << L{"\x12\x14"} << L{""} << QByteArray() << 0 << ended + "0" << "+---+" << "stopped" << true;

        // Lines.
        QTest::newRow("line split over blocks, line end first in the next")
            << Profile{} << L{"\x12" "N1", "0 G0", "\nN20"} << L{"N10 G0"} << QByteArray("N20") << 1 << "Zeilen: 1"
            << "-+---" << "receiving" << false;
        // Only CR ends a line, so each LF becomes the first byte of the next line. The final "\n"
        // is the partial line written by the stop, which leaves two counted lines.
        QTest::newRow("CR LF with line end 13")
            << Profile{.lineEnd = 13} << L{"\x12" "A\r\nB\r\n\x14"} << L{"A", "\nB", "\n"} << QByteArray() << 2
            << ended + "2" << "+-+++" << "stopped" << false;
        // Bytes above 127 and NUL pass unchanged; the length arguments keep the NULs inside the
        // literals.
        QTest::newRow("bytes above 127 and NUL are data")
            << Profile{} << L{QByteArray("\x12\xe4\xff\0\x80\n", 6)} << L{QByteArray("\xe4\xff\0\x80", 4)}
            << QByteArray() << 1 << "Zeilen: 1" << "-+---" << "receiving" << false;

        // Debug mode.
        QTest::newRow("debug mode with line end 13")
            << Profile{.lineEnd = 13} << L{"@debug", "\x12G01\r\x14"} << L{"\x12(18)G(71)0(48)1(49)\r(13)", "\x14(20)"}
            << QByteArray() << 1 << ended + "1" << "+-+++" << "stopped" << false;
        // In debug mode every byte, start and stop included, is written as the byte followed by
        // its decimal code. Only the start's and stop's texts land here, so the reception still
        // counts as saved.
        QTest::newRow("debug mode: start byte's text only, nothing to save")
            << Profile{} << L{"@debug", "\x12\x14"} << L{"\x12(18)\x14(20)"} << QByteArray() << 0 << ended + "0"
            << "+---+" << "stopped" << true;

        // The operator.
        QTest::newRow("operator start: a start character is data")
            << Profile{} << L{"@start", "\x12" "A\n"} << L{"\x12" "A"} << QByteArray() << 1 << "Zeilen: 1" << "-+--+"
            << "receiving" << false;
        // "CD\n" arrives while stopped and is discarded; Starten keeps the partial "AB", so "EF"
        // continues it.
        QTest::newRow("operator stop keeps a partial line, start continues it")
            << Profile{} << L{"\x12" "AB", "@stop", "CD\n", "@start", "EF\n"} << L{"ABEF"} << QByteArray() << 1
            << "Zeilen: 1" << "-+--+" << "receiving" << false;
        // A stop by the operator keeps the partial B unwritten, unlike a stop byte, and turns the
        // save marks on.
        QTest::newRow("operator stop texts")
            << Profile{} << L{"\x12" "A\nB", "@stop"} << L{"A"} << QByteArray("B") << 1
            << "Übertragung gestoppt! Zeilen: 1" << "+-+++" << "stopped" << false;
        // The second reception adds to the same buffer, and the count goes from 1 to 2.
        QTest::newRow("second reception appends and counts on")
            << Profile{} << L{"\x12" "A\n\x14", "@start", "B\n\x14"} << L{"A", "", "B", ""} << QByteArray() << 2
            << ended + "2" << "+-+++" << "stopped" << false;
        // The operator's start waits without a start byte and enables the last mark, which a start
        // byte does not.
        QTest::newRow("operator start while idle waits")
            << Profile{} << L{"@start"} << L{} << QByteArray() << 0 << "Warte ..." << "-+--+" << "receiving" << true;

        // Across showings.
        QTest::newRow("stopped outlives the showing: blocks discarded until Starten")
            << Profile{} << L{"\x12" "A\x14", "@show", "\x12" "B\n", "@start", "C\n"} << L{"C"} << QByteArray() << 1
            << "Zeilen: 1" << "-+--+" << "receiving" << false;
        // The reopened window ignores B until the next start byte.
        QTest::newRow("closed while receiving: the next showing is idle")
            << Profile{} << L{"\x12" "A", "@show", "B\x12" "C\n"} << L{"C"} << QByteArray() << 1 << "Zeilen: 1"
            << "-+---" << "receiving" << false;
        // The reopened window clears the partial "AB", so Starten continues with an empty line.
        QTest::newRow("next showing discards a partial line")
            << Profile{} << L{"\x12" "AB", "@stop", "@show", "@start", "C\n"} << L{"C"} << QByteArray() << 1
            << "Zeilen: 1" << "-+--+" << "receiving" << false;

        // XON and XOFF under software handshake.
        QTest::newRow("XON/XOFF: handshake characters are not data")
            << Profile{.flow = Flow::XonXoff} << L{"\x12" "A\x11" "B\x13" "C\n\x14"} << L{"ABC", ""} << QByteArray()
            << 1 << ended + "1" << "+-+++" << "stopped" << false;
        // Without handshake, 0x11 and 0x13 are stored as data.
        QTest::newRow("no handshake: they are data")
            << Profile{} << L{"\x12" "A\x11" "B\x13" "C\n\x14"} << L{"A\x11" "B\x13" "C", ""} << QByteArray() << 1
            << ended + "1" << "+-+++" << "stopped" << false;
        // As the profile's own start and stop, 17 and 19 keep that role even under software
        // handshake.
        QTest::newRow("XON/XOFF as the profile's start and stop")
            << Profile{.start = 17, .stop = 19, .flow = Flow::XonXoff} << L{"\x11" "AB\n\x13"} << L{"AB", ""}
            << QByteArray() << 1 << ended + "1" << "+-+++" << "stopped" << false;
    }
    // Each row starts a fresh rig, runs its steps and checks the buffer, the partial line, the
    // count, the last status, the marks, the state and the saved flag.
    void rules()
    {
        QFETCH(Profile, profile);
        QFETCH(QList<QByteArray>, steps);
        QFETCH(QList<QByteArray>, expectedLines);
        QFETCH(QByteArray, expectedRxLine);
        QFETCH(int, count);
        QFETCH(QString, status);
        QFETCH(QString, buttons);
        QFETCH(QString, state);
        QFETCH(bool, saved);

        Rig rig(profile);
        rig.run(steps);
        // The expected lines go through lines(), so each one is compared with its CR LF.
        QCOMPARE(rig.view.text, lines(expectedLines));
        QCOMPARE(rig.rx.RxLine(), expectedRxLine);
        QCOMPARE(rig.rx.RxLineCount(), count);
        QCOMPARE(rig.view.statuses.value(rig.view.statuses.size() - 1), status);
        QCOMPARE(rig.view.buttons, buttons);
        QCOMPARE(stateOf(rig.rx), state);
        QCOMPARE(rig.rx.RxSaved(), saved);
    }

    // The status bar shows every step of a reception told apart by blocks.
    void statusTexts()
    {
        Rig rig;
        // After the operator's start, 0x12 is data, so that block shows no status. Each later
        // block that ends lines shows the new count, and the second start waits again.
        rig.run({"@start", "\x12", "A\n", "B\n", "@stop", "@start", "\x14"});
        QCOMPARE(rig.view.statuses, (QStringList{"Warte ...", "Zeilen: 1", "Zeilen: 2",
                                                 "Übertragung gestoppt! Zeilen: 2", "Warte ...",
                                                 "Übertragung beendet! Zeilen: 2"}));
        Rig machine;
        // The idle x shows nothing; only the start byte shows a status.
        machine.run({"x", "\x12"});
        QCOMPARE(machine.view.statuses, QStringList{"Übertragung läuft ..."});
    }

    void debugText()
    {
        QCOMPARE(Reception::DebugText('G'), QByteArray("G(71)"));
        QCOMPARE(Reception::DebugText(13), QByteArray("\r(13)"));
        // The length 4 keeps the leading NUL that DebugText(0) returns.
        QCOMPARE(Reception::DebugText(0), QByteArray("\0(0)", 4));
        // 255 comes out as 255, so the byte is read as unsigned.
        QCOMPARE(Reception::DebugText(255), QByteArray("\xff(255)"));
    }

    // Every way of cutting a stream into blocks, empty blocks among them,
    // gives what one block gives.
    void groupingDoesNotMatter_data()
    {
        QTest::addColumn<Profile>("profile");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("start, CR LF, stop, more") << Profile{.lineEnd = 13} << false << QByteArray("x\x12" "A\r\nBC\r\x14" "D");
        QTest::newRow("debug mode") << Profile{} << true << QByteArray("\x12" "G0\n1\n\x14" "Z");
        QTest::newRow("filter and start 0") << Profile{.filter = "13", .start = 0, .stop = 4}
                                            << false << QByteArray("\r%\rN1\nN2\n\r\x04" "X");
        QTest::newRow("handshake in between") << Profile{.flow = Flow::XonXoff} << false
                                              << QByteArray("\x11\x12" "A\x13\n\x11" "B\n\x14");
    }
    void groupingDoesNotMatter()
    {
        QFETCH(Profile, profile);
        QFETCH(bool, debug);
        QFETCH(QByteArray, stream);

        // Each grouping gets a fresh rig, so no state carries over from an earlier try.
        const auto receive = [&](const QList<QByteArray> &blocks) {
            Rig rig(profile);
            rig.view.debug = debug;
            rig.run(blocks);
            return rig.snapshot();
        };
        const QString whole = receive({stream});
        // Bit i of the mask cuts after byte i. For "abcd" there are 3 gaps and 8 masks; mask 0b101
        // gives "a", "", "bc", "", "d". Each stream must hold 1 to 32 bytes so the shift stays
        // within 32 bits; the 12-byte row already tries 2048 groupings.
        const int cuts = int(stream.size()) - 1;
        for (quint32 mask = 0; mask < (1u << cuts); ++mask) {
            QList<QByteArray> blocks{QByteArray()};
            for (int i = 0; i < stream.size(); ++i) {
                blocks.last() += stream[i];
                if (i < cuts && (mask & (1u << i)))
                    blocks << QByteArray() << QByteArray();  // an empty block between
            }
            QCOMPARE(receive(blocks), whole);
        }
        // One byte a block, too.
        QList<QByteArray> single;
        // One byte per block with no empty blocks between them, a grouping that no mask produces.
        for (char c : stream)
            single << QByteArray(1, c);
        QCOMPARE(receive(single), whole);
    }

    // The port's block event: one block taken per event; while stopped the
    // block is taken all the same, so none waits for a later reception.
    void takesBlocksFromThePort()
    {
        TransferSettings settings = Profile{}.settings();
        RecordingView view;
        Reception rx(settings, view);
        rx.Show();
        FakeSerialPort port;
        // The connection makes every block the fake port receives call the reception's handler, as
        // the port's event would.
        connect(&port, &platform::TSerialPortNG::RxClusterEvent, &port, [&] { rx.EPRxClusterEvent(port); });

        port.receive("\x12" "A\n");
        // -1 here means the handler already took the block, so none is waiting.
        QCOMPARE(port.NextClusterSize(), -1);
        // A call with no block waiting must leave everything unchanged.
        rx.EPRxClusterEvent(port);  // no block waiting
        port.receive(QByteArray());
        port.receive("\x14");
        // This block arrives while stopped and is taken and dropped, so after Starten only "C"
        // follows the "A" and the empty line.
        port.receive("\x12" "B\n");
        QCOMPARE(port.NextClusterSize(), -1);
        rx.StartenClick();
        port.receive("C\n");
        QCOMPARE(view.text, lines({"A", "", "C"}));
    }

    // A device that goes away ends a reception as a stop does, with its own
    // status text and a message; the lines stay, and a partial line becomes
    // the last line, since no start can continue it. Other reports of the
    // port change nothing.
    void portGoneEndsTheReception_data()
    {
        QTest::addColumn<QList<QByteArray>>("steps");
        QTest::addColumn<quint32>("place");
        QTest::addColumn<QString>("status");  // the last one; empty: none
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QByteArray>("written");  // what the loss adds to the buffer

        // %1 is the count at the time of the loss.
        const QString brokenOff = QStringLiteral("Übertragung abgebrochen! Zeilen: %1 - Com-Port geschlossen");
        const QStringList message{"message: Übertragung abgebrochen!\nCOM1: weg"};
        // PlaceDevice reports a lost device; PlaceSetting, in the last row, reports a refused
        // setting and changes nothing.
        const quint32 gone = platform::TSerialPortNG::PlaceDevice;
        // The partial B is written with CR LF as the last line, but the count stays 1.
        QTest::newRow("during a reception") << QList<QByteArray>{"\x12" "A\nB"} << gone << brokenOff.arg(1)
                                            << "+-+++" << "stopped" << message << QByteArray("B\r\n");
        // Unlike a stop byte, the loss adds no empty line after a line end.
        QTest::newRow("right after a line end") << QList<QByteArray>{"\x12" "A\n"} << gone << brokenOff.arg(1)
                                                << "+-+++" << "stopped" << message << QByteArray();
        // With no counted line, the written partial line still turns the save marks on.
        QTest::newRow("a partial line only: it can be saved")
            << QList<QByteArray>{"\x12" "N1 X"} << gone << brokenOff.arg(0) << "+-+++" << "stopped" << message
            << QByteArray("N1 X\r\n");
        QTest::newRow("debug mode") << QList<QByteArray>{"@debug", "\x12" "A"} << gone << brokenOff.arg(0) << "+-+++"
                                    << "stopped" << message << QByteArray("\x12(18)A(65)\r\n");
        // A wait after Starten is broken off with a count of 0 and no save marks.
        QTest::newRow("waiting after Starten") << QList<QByteArray>{"@start"} << gone << brokenOff.arg(0) << "+---+"
                                               << "stopped" << message << QByteArray();
        // With no reception running, only the port text is shown, and the state stays stopped.
        QTest::newRow("idle") << QList<QByteArray>{"\x12" "A\n\x14"} << gone << "Com-Port geschlossen"
                              << "+-+++" << "stopped" << QStringList{"message: COM1: weg"} << QByteArray();
        QTest::newRow("fresh window, idle") << QList<QByteArray>{} << gone << "Com-Port geschlossen" << "+---+" << "idle"
                                            << QStringList{"message: COM1: weg"} << QByteArray();
        QTest::newRow("a refused setting") << QList<QByteArray>{"\x12" "A\nB"}
                                           << quint32(platform::TSerialPortNG::PlaceSetting) << "Zeilen: 1"
                                           << "-+---" << "receiving" << QStringList() << QByteArray();
    }
    void portGoneEndsTheReception()
    {
        QFETCH(QList<QByteArray>, steps);
        QFETCH(quint32, place);
        QFETCH(QString, status);
        QFETCH(QString, buttons);
        QFETCH(QString, state);
        QFETCH(QStringList, shown);
        QFETCH(QByteArray, written);

        test::RecordingDialogs dialogs;
        Rig rig;
        rig.run(steps);
        // These values are taken before the loss, so the checks below see only what the loss
        // changes.
        const QByteArray text = rig.view.text;
        const QByteArray partial = rig.rx.RxLine();
        const bool saved = rig.rx.RxSaved();
        const qint32 count = rig.rx.RxLineCount();
        rig.rx.EPProcessError(place, 5, QStringLiteral("COM1: weg"));
        QCOMPARE(rig.view.statuses.value(rig.view.statuses.size() - 1), status);
        QCOMPARE(rig.view.buttons, buttons);
        QCOMPARE(stateOf(rig.rx), state);
        QCOMPARE(dialogs.shown, shown);
        QCOMPARE(rig.view.text, text + written);
        // The partial line is cleared exactly when the loss wrote it out; otherwise it stays.
        QCOMPARE(rig.rx.RxLine(), written.isEmpty() ? partial : QByteArray());
        // A partial line written by the loss is not counted.
        QCOMPARE(rig.rx.RxLineCount(), count);
        QCOMPARE(rig.rx.RxSaved(), saved);
    }

    void showResets()
    {
        Profile profile;
        profile.lineEnd = 0;
        Rig rig(profile);
        // The rig's constructor already called Show(), which turned the line end of 0 into 13.
        QCOMPARE(rig.settings.RxENDE, quint8(13));
        // With line end 13, A is a line and B the partial; the operator's stop leaves the
        // reception unsaved.
        rig.run({"\x12" "A\rB", "@stop"});
        QVERIFY(!rig.rx.RxSaved());
        rig.settings.RxENDE = 10;
        rig.rx.Show();
        // A non-zero line end is left as set.
        QCOMPARE(rig.settings.RxENDE, quint8(10));
        QVERIFY(rig.view.text.isEmpty());
        QVERIFY(rig.rx.RxLine().isEmpty());
        QCOMPARE(rig.rx.RxLineCount(), 0);
        QVERIFY(rig.rx.RxSaved());
        QVERIFY(rig.rx.RxStopped());
        QCOMPARE(rig.view.buttons, QStringLiteral("+-+++"));  // left as the stop set them
    }

    void savedText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("empty buffer, empty file") << QByteArray() << QByteArray();
        QTest::newRow("lines as kept") << QByteArray("A\r\n\r\nB\r\n") << QByteArray("A\r\n\r\nB\r\n");
        QTest::newRow("a typed last line gets its CR LF") << QByteArray("A\r\nB") << QByteArray("A\r\nB\r\n");
        QTest::newRow("every byte value") << QByteArray("\0\x7f\x80\xff\r\n", 6) << QByteArray("\0\x7f\x80\xff\r\n", 6);
        QTest::newRow("a line holding LF") << QByteArray("A\r\n\nB\r\n") << QByteArray("A\r\n\nB\r\n");
    }
    void savedText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, file);
        test::ScratchDir dir;
        // The older file is longer than every new text, so the comparison also proves that no old
        // bytes remain at the end.
        const QString path = dir.write(QStringLiteral("old.nc"), "an older program that is longer");
        SaveReceivedText(path, text);
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), file);
    }

    void saveFailures()
    {
        test::ScratchDir dir;
        // The directory nowhere does not exist, so the file cannot be created.
        const QString missing = dir.path(QStringLiteral("nowhere/x.nc"));
        try {
            SaveReceivedText(missing, "A\r\n");
            QFAIL("no error");
        } catch (const Error &e) {
            QCOMPARE(e.text(), QStringLiteral("Datei %1 kann nicht erstellt werden").arg(missing));
        }
        // A directory named like a program file cannot be written either.
        QVERIFY_THROWS_EXCEPTION(Error, SaveReceivedText(dir.mkdir(QStringLiteral("folder.nc")), "A\r\n"));
    }

    // A disk that fills up while the file is written: the old file stays.
    void fullDiskKeepsTheOldFile()
    {
        test::ScratchDir dir;
        const QByteArray old = "N10 G0 X0\r\n";
        const QString path = dir.write(QStringLiteral("prog.nc"), old);
        // Each line holds 25 characters plus CR LF, so the text is 5000 × 27 = 135000 bytes, well
        // over the 16 KiB limit.
        const QByteArray text = lines(QList<QByteArray>(5000, "N20 G01 X12.5 Y-3.25 F400"));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // With SIGXFSZ ignored, writing past the size limit makes the write fail instead of ending
        // the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit is lowered, so it can be raised back afterwards.
        small.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        bool failed = false;
        try {
            SaveReceivedText(path, text);
        } catch (const Error &) {
            failed = true;
        }
        // The limit and handler are restored before any check, since a failed check returns at
        // once and would leave them in place for later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(failed);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        // Only the old file remains, so no partly written file is left in the directory.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"prog.nc"});
    }

    void handOverFile()
    {
        // The guard sets the variable for this scope only.
        test::EnvGuard programDir("NORVANE_DIR", "/opt/station/");
        // The file name is appended directly to the variable's value, which already ends with a
        // slash.
        QCOMPARE(HandOverFilePath(), QStringLiteral("/opt/station/Kiro.tmp"));
    }

    void saveStartDirectory()
    {
        test::RecordingDialogs dialogs;
        test::ScratchDir dir;
        dir.mkdir(QStringLiteral("inbox"));
        dir.mkdir(QStringLiteral("Mill"));
        SuitePaths suite;
        suite.DirInbox = dir.path(QStringLiteral("inbox/"));
        TransferSettings settings;
        // With no directory in the settings, the inbox is used.
        QCOMPARE(SaveStartDirectory(suite, settings), suite.DirInbox);
        settings.mEINGANG = dir.path(QStringLiteral("MILL"));  // found as Windows finds it
        // A name differing only in case finds the existing directory, and the result carries the
        // directory's own spelling.
        QCOMPARE(SaveStartDirectory(suite, settings), dir.path(QStringLiteral("Mill")));
        QVERIFY(dialogs.shown.isEmpty());
        settings.mEINGANG = dir.path(QStringLiteral("lathe"));
        // A missing directory falls back to the inbox and shows one message.
        QCOMPARE(SaveStartDirectory(suite, settings), suite.DirInbox);
        QCOMPARE(dialogs.shown, QStringList{"message: Fehler im Maschinenprofil:\n\rVerzeichnis ["
                                            + settings.mEINGANG + "] existiert nicht!"});
    }

    void saveNameFilters()
    {
        QCOMPARE(SaveNameFilters(QStringLiteral("nc")), (QStringList{"Eigene (*.nc)", "Alle (*.*)"}));
        // An empty extension still gives the pattern "*.".
        QCOMPARE(SaveNameFilters(QString()), (QStringList{"Eigene (*.)", "Alle (*.*)"}));
    }
};

// The tests run with a core application object only, without a GUI.
QTEST_GUILESS_MAIN(TstReception)
#include "tst_reception.moc"
