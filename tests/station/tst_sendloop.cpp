/*
 * Unit tests for SendLoop, run without a real line: a fake port stands in for the serial port, a
 * recording view stands in for the window, and files are written to a scratch folder. Each test
 * builds a Station, which owns the port, the settings, the view and a loop wired to all three. The
 * test then drives the loop through StartenClick, StoppenClick and bytes fed in with port.receive.
 * With holdWrites, each write stays under way until finishWrite, so the tests can choose where a
 * stop or a change lands. Checks compare port.writes (the writes in order), the status texts, the
 * sending flag and the dialogs shown.
 */
#include "station/sendloop.h"
#include "support/fakeserialport.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;
using norvane::test::FakeSerialPort;

namespace {

using Bytes = QList<QByteArray>;

// The window's side: the control states and status texts the loop sets.
struct RecordingView : SendView
{
    // Keeps only the last state the loop set, so a test reads it as whether the window currently
    // shows a send under way.
    void ShowSending(bool sending) override { this->sending = sending; }
    // Every text is kept in order, so tests can compare the whole sequence and not just the final
    // one.
    void ShowStatus(const QString &text) override { statuses.append(text); }

    bool sending = false;
    QStringList statuses;
};

// Framing characters as "lead-in, file start, file end, line end", each a
// character code and a count.
struct Framing
{
    // vor and zvor fill TxVOR and TxZVOR in framing(). All fields default to 0, so Framing{} means
    // no framing at all, including no line end.
    quint8 vor = 0, zvor = 0;
    quint8 start = 0, startCount = 0;
    quint8 end = 0, endCount = 0;
    quint8 lineEnd = 0;
};

// Builds the running texts numbered from to to, both included; for example running(1, 3) gives
// three texts ending in 1, 2 and 3.
QStringList running(int from, int to)
{
    QStringList texts;
    for (int n = from; n <= to; ++n)
        texts << QStringLiteral("Übertragung läuft ...%1").arg(n);
    return texts;
}

} // namespace

// Registering both types lets them serve as data columns for QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(Framing)
Q_DECLARE_METATYPE(norvane::platform::TSerialPortNG::Handshake)

class TstSendLoop : public QObject
{
    Q_OBJECT

    struct Station
    {
        // The port starts active so that StartenClick gets past its port check; TxENDE 10 makes LF
        // the line end unless a test sets another.
        Station()
        {
            port.SetActive(true);
            settings.TxENDE = 10;
        }
        // Starts fileName and waits for the send to end, however busy the
        // machine that runs the test.
        void sendAll(const QString &fileName)
        {
            // The spy exists before the start because a send can already have ended when
            // StartenClick returns (an empty file, for one), and then there is nothing left to
            // wait for.
            QSignalSpy ended(&loop, &SendLoop::SendEnded);
            loop.StartenClick(fileName);
            if (ended.isEmpty())
                QVERIFY(ended.wait(60000));
        }
        // Lets queued steps and finished writes run.
        static void settle() { QTest::qWait(20); }

        // dialogs.shown collects each dialog's text in order, prefixed by its kind, as in
        // "message: ...", which is what the later comparisons expect.
        test::RecordingDialogs dialogs;
        test::ScratchDir dir;
        FakeSerialPort port;
        TransferSettings settings;
        RecordingView view;
        // Members are built in declaration order, so port, settings and view exist before the loop
        // takes them. The loop is also destroyed first, before anything it refers to.
        SendLoop loop{port, settings, view};
    };

private slots:
    // Each row pairs a framing and a file's bytes with the exact writes expected. The first write
    // is the lead-in line: lead-in, file start and line end together.
    void framing_data()
    {
        QTest::addColumn<Framing>("framing");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Bytes>("writes");

        // A count of 1 for file start and file end puts one "%" line before the program and one
        // after it.
        QTest::newRow("percent at both ends") << Framing{0, 0, '%', 1, '%', 1, 10} << QByteArray("A\nB\n")
                                              << Bytes{"%\n", "A\n", "B\n", "%\n"};
        // A lead-in character of 0 adds nothing even with a count of 20, but the lead-in line
        // still goes out as a bare line end.
        QTest::newRow("lead-in character 0") << Framing{0, 20, 0, 0, 0, 0, 10} << QByteArray("A")
                                             << Bytes{"\n", "A\n"};
        QTest::newRow("lead-in count 0") << Framing{' ', 0, 0, 0, 0, 0, 13} << QByteArray("A")
                                         << Bytes{"\r", "A\r"};
        // The lead-in comes before the file start in the same write: three spaces, two "%", then
        // the CR line end (13).
        QTest::newRow("lead-in and file start") << Framing{' ', 3, '%', 2, 0, 0, 13} << QByteArray("A")
                                                << Bytes{"   %%\r", "A\r"};
        // With line end 0 there is no lead-in line, and each line goes out without an end.
        QTest::newRow("no framing at all") << Framing{} << QByteArray("A\nB") << Bytes{"A", "B"};
        // An empty file skips the lead-in line and the file start; only the file end goes out.
        QTest::newRow("empty file with file end") << Framing{' ', 5, '%', 1, '%', 1, 10} << QByteArray()
                                                  << Bytes{"%\n"};
        // With no file end set, an empty file writes nothing at all, though lead-in and file start
        // are set.
        QTest::newRow("empty file") << Framing{' ', 5, '%', 1, 0, 0, 10} << QByteArray() << Bytes{};
        QTest::newRow("CR LF ends a line like LF") << Framing{0, 0, 0, 0, 0, 0, 10}
                                                   << QByteArray("A\r\nB\r\n") << Bytes{"\n", "A\n", "B\n"};
        // A CR not followed by LF is removed, and a last line without LF still gets the line end.
        QTest::newRow("lone CRs are dropped") << Framing{0, 0, 0, 0, 0, 0, 10} << QByteArray("A\rB\rC\r")
                                              << Bytes{"\n", "ABC\n"};
        // The byte 0x1a at the start of a line ends the file there: B and C are never read, yet
        // the file end still follows.
        QTest::newRow("Ctrl-Z at a line start ends the file")
            << Framing{0, 0, 0, 0, '%', 1, 10} << QByteArray("A\n\x1a" "B\nC\n") << Bytes{"\n", "A\n", "%\n"};
        QTest::newRow("Ctrl-Z inside a line is data") << Framing{0, 0, 0, 0, 0, 0, 10} << QByteArray("A\x1a" "B\n")
                                                      << Bytes{"\n", "A\x1a" "B\n"};
        // "\n\nX" is two empty lines and X, and each empty line gets its own write.
        QTest::newRow("empty lines count") << Framing{0, 0, 0, 0, 0, 0, 10} << QByteArray("\n\nX")
                                           << Bytes{"\n", "\n", "\n", "X\n"};

        // Every byte except LF and CR goes into one line, including 0 and 0x1a away from a line
        // start, and must arrive unchanged.
        QByteArray every;
        for (int c = 0; c < 256; ++c) {
            if (c != '\n' && c != '\r')
                every.append(char(c));
        }
        QTest::newRow("every other byte unchanged") << Framing{0, 0, 0, 0, 0, 0, 10} << every
                                                    << Bytes{"\n", every + '\n'};
    }
    // Comparing whole lists fixes both the bytes and how the stream is cut into writes. A normal
    // end must leave the loop idle with no dialog.
    void framing()
    {
        QFETCH(Framing, framing);
        QFETCH(QByteArray, file);
        QFETCH(Bytes, writes);

        Station station;
        TransferSettings &s = station.settings;
        s.TxVOR = framing.vor;
        s.TxZVOR = framing.zvor;
        s.TxZDATEISTART = framing.start;
        s.TxZADATEISTART = framing.startCount;
        s.TxZDATEIENDE = framing.end;
        s.TxZADATEIENDE = framing.endCount;
        s.TxENDE = framing.lineEnd;
        station.sendAll(station.dir.write("prog.nc", file));

        QCOMPARE(station.port.writes, writes);
        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung beendet"));
        QVERIFY(!station.view.sending);
        QVERIFY(!station.loop.Running());
        QVERIFY(station.dialogs.shown.isEmpty());
    }

    void statusTextsCountTheLeadInLine()
    {
        Station station;
        station.settings.TxZDATEISTART = station.settings.TxZDATEIENDE = '%';
        station.settings.TxZADATEISTART = station.settings.TxZADATEIENDE = 1;
        station.sendAll(station.dir.write("prog.nc", "A\nB\n"));
        QCOMPARE(station.view.statuses,
                 QStringList{"Übertragung bereit"} + running(1, 3) + QStringList{"Übertragung beendet"});

        Station empty;
        empty.sendAll(empty.dir.write("empty.nc", ""));
        QCOMPARE(empty.view.statuses, (QStringList{"Übertragung bereit", "Übertragung beendet"}));
    }

    // TxZSTART 18 makes the loop wait for byte 18 ("\x12") before the first write; the "G" that
    // comes before it in the same receive is passed over.
    void startCharacterHoldsTheSendBack()
    {
        Station station;
        station.settings.TxZSTART = 18;
        const QString file = station.dir.write("prog.nc", "A\nB\n");
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);

        station.loop.StartenClick(file);
        station.settle();
        QVERIFY(station.port.writes.isEmpty());
        QCOMPARE(station.view.statuses, QStringList{"Übertragung bereit"});
        QVERIFY(station.view.sending);

        // The start character lets the whole send run: lead-in, A and B, with no file end
        // configured.
        station.port.receive("G\x12");
        QVERIFY(ended.wait(2000));
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n", "B\n"}));

        // A start character that arrives while the window is idle counts for
        // the next send.
        station.port.writes.clear();
        station.port.receive("\x12");
        station.sendAll(file);
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n", "B\n"}));

        // Forgotten at the next showing.
        station.port.receive("\x12");
        station.loop.ForgetStartCharacter();
        station.port.writes.clear();
        station.loop.StartenClick(file);
        station.settle();
        QVERIFY(station.port.writes.isEmpty());
        station.loop.StoppenClick();
        QVERIFY(ended.wait(2000));
    }

    // With held writes, the first finishWrite completes the lead-in line while "A\n" is under way;
    // the stop then lands in the middle of that line.
    void stopCharacterEndsTheSend()
    {
        Station station;
        station.settings.TxZSTART = 18;
        station.settings.TxZSTOP = 20;
        station.settings.TxZDATEIENDE = '%';
        station.settings.TxZADATEIENDE = 1;
        station.port.holdWrites = true;
        const QString file = station.dir.write("prog.nc", "A\nB\nC\n");
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);

        station.loop.StartenClick(file);
        station.port.receive("\x12");
        station.settle();
        station.port.finishWrite();
        station.settle();
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n"}));

        // The write under way finishes, and the send has ended when it has
        // left; nothing follows it, not even the file end.
        station.port.receive("\x14");
        station.settle();
        QVERIFY(station.view.sending);
        station.port.finishWrite();
        QVERIFY(ended.wait(2000));
        QVERIFY(!station.view.sending);
        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung beendet"));
        station.settle();
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n"}));

        // A new start sends the whole file again, after a new start character.
        station.port.holdWrites = false;
        station.port.writes.clear();
        station.loop.StartenClick(file);
        station.settle();
        // The earlier start character was used up by the first send, so the new send waits again.
        QVERIFY(station.port.writes.isEmpty());
        station.port.receive("\x12");
        QVERIFY(ended.wait(2000));
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n", "B\n", "C\n", "%\n"}));
    }

    // Rows feed bytes while no send runs. A stop counts only after a remembered start, 0 works as
    // a start character but not as a stop character, and when both are the same the first is the
    // start and the second the stop.
    void startAndStopCharactersWhileIdle_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("ended");
        QTest::newRow("stop after a remembered start") << 18 << 20 << QByteArray("\x12\x14") << true;
        QTest::newRow("stop before the start is ignored") << 18 << 20 << QByteArray("\x14") << false;
        QTest::newRow("start character 0") << 0 << 20 << QByteArray("\0\x14", 2) << true;
        QTest::newRow("stop character 0 does nothing") << 18 << 0 << QByteArray("\x12\0", 2) << false;
        QTest::newRow("equal characters: start, then stop") << 18 << 18 << QByteArray("\x12\x12") << true;
    }
    void startAndStopCharactersWhileIdle()
    {
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(QByteArray, received);
        QFETCH(bool, ended);

        Station station;
        station.settings.TxZSTART = quint8(start);
        station.settings.TxZSTOP = quint8(stop);
        // sending is preset to true, so only a ShowSending(false) from the loop can turn it off;
        // ended is read from that, together with the single end text.
        station.view.sending = true;
        station.port.receive(received);
        QCOMPARE(!station.view.sending, ended);
        QCOMPARE(station.view.statuses,
                 ended ? QStringList{"Übertragung beendet"} : QStringList());
    }

    // With start and stop both 18, the first byte starts the send and the second, arriving while
    // the lead-in is under way, stops it. So only one write is ever made.
    void equalStartAndStopCharactersDuringASend()
    {
        Station station;
        station.settings.TxZSTART = station.settings.TxZSTOP = 18;
        station.port.holdWrites = true;
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);
        station.loop.StartenClick(station.dir.write("prog.nc", "A\nB\n"));
        station.port.receive("\x12");
        station.settle();
        QCOMPARE(station.port.writes.size(), 1);
        station.port.receive("\x12");
        station.port.finishWrite();
        QVERIFY(ended.wait(2000));
        QCOMPARE(station.port.writes.size(), 1);
    }

    void operatorStop()
    {
        // While the start character is awaited: nothing is written.
        Station waiting;
        waiting.settings.TxZSTART = 18;
        QSignalSpy ended(&waiting.loop, &SendLoop::SendEnded);
        waiting.loop.StartenClick(waiting.dir.write("prog.nc", "A\n"));
        waiting.settle();
        waiting.loop.StoppenClick();
        QVERIFY(ended.wait(2000));
        QVERIFY(waiting.port.writes.isEmpty());
        QCOMPARE(waiting.view.statuses.last(), QStringLiteral("Übertragung beendet"));

        // Right after the last line: no file end.
        Station last;
        last.settings.TxZDATEIENDE = '%';
        last.settings.TxZADATEIENDE = 1;
        last.port.holdWrites = true;
        QSignalSpy lastEnded(&last.loop, &SendLoop::SendEnded);
        // The file "A" has no final LF. When A finishes, its line still ends with "\n", and a stop
        // then keeps the file end from going out.
        last.loop.StartenClick(last.dir.write("prog.nc", "A"));
        last.settle();
        last.port.finishWrite();
        last.settle();
        QCOMPARE(last.port.writes, (Bytes{"\n", "A\n"}));
        last.loop.StoppenClick();
        last.port.finishWrite();
        QVERIFY(lastEnded.wait(2000));
        QCOMPARE(last.port.writes, (Bytes{"\n", "A\n"}));
    }

    // The send is over when its last character has left the port, not when
    // it was handed over: until then the operator may still stop it, which
    // gives up what has not left.
    void theEndWaitsForTheLastCharacter()
    {
        Station station;
        station.settings.TxZDATEIENDE = '%';
        station.settings.TxZADATEIENDE = 1;
        station.port.SetFlowControl(platform::TSerialPortNG::Handshake::XonXoff);
        station.port.holdDrain = true;
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);
        station.loop.StartenClick(station.dir.write("prog.nc", "A\n"));
        QTRY_COMPARE(station.port.writes, (Bytes{"\n", "A\n", "%\n"}));
        station.settle();
        QVERIFY(ended.isEmpty());
        QVERIFY(station.loop.Running());
        QVERIFY(station.view.sending);
        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung läuft ...2"));
        station.port.drain();
        QVERIFY(ended.wait(2000));
        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung beendet"));
        QVERIFY(!station.view.sending);
        QVERIFY(!station.port.actions().join(';').contains("dropped"));

        // Stoppen while the machine holds the tail: one press, or a double
        // click, waits for what has begun; a later press gives it up, and
        // the machine then holds a cut line.
        station.loop.SetDoubleClickInterval(200);
        station.loop.StartenClick(station.dir.path("prog.nc"));
        QTRY_COMPARE(station.port.writes.size(), 6);
        station.settle();
        station.loop.StoppenClick();
        QCOMPARE(station.view.statuses.last(), SendLoop::EndingText);
        QTest::qWait(50);
        station.loop.StoppenClick();
        station.settle();
        QCOMPARE(ended.size(), 1);
        QVERIFY(station.view.sending);
        QTest::qWait(250);
        station.loop.StoppenClick();
        QCOMPARE(ended.size(), 2);
        QCOMPARE(station.view.statuses.last(), SendLoop::BrokenOffText);
        QCOMPARE(station.dialogs.shown.size(), 1);
        QVERIFY(station.dialogs.shown.first().contains(SendLoop::LineGivenUpText));
        QVERIFY(!station.view.sending);
        QVERIFY(station.port.TxQueueEmpty());
        // The whole held tail of the second send, lead-in, A and file end, is dropped in one
        // action, so writes still counts six.
        QCOMPARE(station.port.actions().last(), QStringLiteral("dropped \nA\n%\n"));
        QCOMPARE(station.port.writes.size(), 6);
    }

    // A line longer than a piece goes out in pieces: the machine gets the
    // same bytes, the counter counts the line once, and a stop waits for the
    // rest of the line.
    void longLinesGoOutInPieces()
    {
        // Lone CRs in the line are dropped, wherever the pieces are cut.
        QByteArray line;
        QByteArray sent;
        for (int n = 0; sent.size() < 3 * SendLoop::PieceSize + 1000; ++n) {
            const QByteArray word = "X" + QByteArray::number(n % 1000);
            // A CR follows every seventh word (n % 7 == 0), so the dropped CRs fall at places that
            // do not line up with the piece boundaries.
            line += word + (n % 7 ? "" : "\r");
            sent += word;
        }

        Station station;
        station.sendAll(station.dir.write("long.nc", line + "\nG0\n"));
        QCOMPARE(station.port.writes.size(), 1 + 4 + 1);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(station.port.writes.at(i).size(), SendLoop::PieceSize);
        QCOMPARE(station.port.writes.mid(1, 4).join(), sent + '\n');
        QCOMPARE(station.port.writes.last(), QByteArray("G0\n"));
        // The long line counts as one line, so there are three running texts: lead-in, long line
        // and G0.
        QCOMPARE(station.view.statuses.filter(SendLoop::RunningText), running(1, 3));

        Station stopped;
        stopped.settings.TxZSTART = 18;
        stopped.settings.TxZSTOP = 20;
        stopped.settings.TxZDATEIENDE = '%';
        stopped.settings.TxZADATEIENDE = 1;
        stopped.port.holdWrites = true;
        QSignalSpy ended(&stopped.loop, &SendLoop::SendEnded);
        stopped.loop.StartenClick(stopped.dir.write("long.nc", line + "\nG0\n"));
        stopped.port.receive("\x12");
        stopped.settle();
        stopped.port.finishWrite();
        stopped.settle();
        // Lead-in done and the first piece under way when the stop arrives. The remaining pieces
        // still follow, so the machine gets the whole line, but neither G0 nor the file end.
        QCOMPARE(stopped.port.writes.size(), 2);
        stopped.port.receive("\x14");
        stopped.port.holdWrites = false;
        stopped.port.finishWrite();
        QVERIFY(ended.wait(2000));
        QCOMPARE(stopped.port.writes.mid(1).join(), sent + '\n');
        QCOMPARE(stopped.view.statuses.last(), QStringLiteral("Übertragung beendet"));
    }

    // A file that changes under the send is not reported as sent: no file
    // end, and what went out ends with a whole line of the file as it was.
    void aFileChangedUnderTheSendBreaksItOff_data()
    {
        // Each row changes the file after the lead-in has gone out and the first program write is
        // under way.
        QTest::addColumn<qint64>("cutTo");  // -1: rewritten at the same size
        QTest::newRow("cut short in the first block") << qint64(20000);
        QTest::newRow("cut short to nothing") << qint64(0);
        QTest::newRow("rewritten at the same size") << qint64(-1);
    }
    void aFileChangedUnderTheSendBreaksItOff()
    {
        QFETCH(qint64, cutTo);
        QByteArray program;
        // About 100000 bytes of numbered lines, so the send is far from done when the file
        // changes.
        for (int n = 1; program.size() < 100000; ++n)
            program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 97) + "\n";

        Station station;
        station.settings.TxZDATEIENDE = '%';
        station.settings.TxZADATEIENDE = 1;
        station.port.holdWrites = true;
        const QString file = station.dir.write("prog.nc", program);
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);
        station.loop.StartenClick(file);
        station.settle();
        station.port.finishWrite();
        station.settle();
        QCOMPARE(station.port.writes.size(), 2);

        QFile changed(file);
        if (cutTo >= 0) {
            QVERIFY(changed.resize(cutTo));
        } else {
            QTest::qWait(20);  // a new modification time
            QVERIFY(changed.open(QIODevice::WriteOnly));
            changed.write(QByteArray(program.size(), 'Y'));
            changed.close();
        }
        station.port.holdWrites = false;
        station.port.finishWrite();
        QVERIFY(ended.wait(5000));

        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung abgebrochen!"));
        QCOMPARE(station.dialogs.shown, QStringList{"message: Übertragung abgebrochen!\n"
                                                    "Die Datei wurde während der Übertragung geändert.\n"
                                                    "Die Datei wurde nicht vollständig gesendet."});
        // What went out, minus the lead-in, is a prefix of the old program that ends at a line
        // end, and the "%" file end never appears.
        const QByteArray sent = station.port.writes.mid(1).join();
        QVERIFY(sent.size() < program.size());
        QVERIFY(program.startsWith(sent));
        QVERIFY(sent.endsWith('\n'));
        QVERIFY(!station.port.writes.contains("%\n"));
    }

    // A second StartenClick while a send is running is ignored: B never goes out and only one end
    // is signalled.
    void oneSendAtATime()
    {
        Station station;
        station.port.holdWrites = true;
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);
        station.loop.StartenClick(station.dir.write("a.nc", "A\n"));
        station.settle();
        station.loop.StartenClick(station.dir.write("b.nc", "B\n"));
        station.port.holdWrites = false;
        station.port.finishWrite();
        QVERIFY(ended.wait(2000));
        station.settle();
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n"}));
        QCOMPARE(ended.size(), 1);
    }

    // Each row is a reason to refuse a send. The loop shows exactly one message, writes nothing,
    // sets no status and stays idle.
    void nothingIsSentWithoutAPortOrAFile_data()
    {
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("port not open") << false << "prog.nc"
                                       << "message: Keine Verbindung - Datei wurde nicht gesendet!";
        QTest::newRow("no such file") << true << "missing.nc" << "message: Datei konnte nicht geöffnet werden";
        QTest::newRow("empty name") << true << "" << "message: Datei konnte nicht geöffnet werden";
        QTest::newRow("a folder") << true << "folder" << "message: Datei konnte nicht geöffnet werden";
    }
    void nothingIsSentWithoutAPortOrAFile()
    {
        QFETCH(bool, portOpen);
        QFETCH(QString, fileName);
        QFETCH(QString, shown);

        Station station;
        station.port.SetActive(portOpen);
        station.dir.write("prog.nc", "A\n");
        station.dir.mkdir("folder");
        // An empty name is passed on as it is, not joined to the scratch folder, so the loop sees
        // an empty string and not the folder's path.
        station.loop.StartenClick(fileName.isEmpty() ? fileName : station.dir.path(fileName));
        station.settle();
        QCOMPARE(station.dialogs.shown, QStringList{shown});
        QVERIFY(station.port.writes.isEmpty());
        QVERIFY(!station.view.sending);
        QVERIFY(station.view.statuses.isEmpty());
        QVERIFY(!station.loop.Running());
    }

    // The port vanishes while "A\n" is under way. The send breaks off with one dialog, and B and C
    // never go out.
    void aVanishingPortBreaksTheSendOff()
    {
        Station station;
        station.port.holdWrites = true;
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);
        station.loop.StartenClick(station.dir.write("prog.nc", "A\nB\nC\n"));
        station.settle();
        station.port.finishWrite();
        station.settle();
        station.port.vanish();
        QVERIFY(ended.wait(2000));
        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung abgebrochen!"));
        QCOMPARE(station.dialogs.shown.size(), 1);
        QVERIFY(station.dialogs.shown.first().startsWith("message: Übertragung abgebrochen!"));
        QVERIFY(!station.view.sending);
        station.settle();
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n"}));
    }

    // A stall is judged by progress: a long write whose characters keep
    // leaving is never cut off, however long it takes; one that stands
    // still for a second is.
    void aSlowWriteIsNoStuckOne()
    {
        // Each trickle moves one character on, every 300 ms. Over 2.5 s that progress keeps the
        // write alive, though it is nowhere near finished.
        Station station;
        station.port.SetBaudRate(9600);
        station.port.holdWrites = true;
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);
        station.loop.StartenClick(station.dir.write("prog.nc", "A\nB\n"));
        station.settle();
        QCOMPARE(station.port.writes.size(), 1);
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, &station.port, [&station] { station.port.trickle(1); });
        trickle.start(300);
        QVERIFY(!ended.wait(2500));
        trickle.stop();
        QElapsedTimer stalled;
        stalled.start();
        QVERIFY(ended.wait(3000));
        // The end must come at least 700 ms after the trickle stops, so it is caused by the stall
        // and not by anything that happened at once.
        QVERIFY2(stalled.elapsed() >= 700, qPrintable(QString::number(stalled.elapsed())));
        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung abgebrochen!"));
        // A broken-off send leaves nothing queued in the port.
        QVERIFY(station.port.TxQueueEmpty());
    }

    // A write that makes no progress is stuck whatever the handshake,
    // unless the handshake holds it: the machine may hold the line as long
    // as it likes.
    void aStuckWriteCountsUnlessTheHandshakeHoldsIt_data()
    {
        using Handshake = platform::TSerialPortNG::Handshake;
        // Each row sets a handshake and, where the line is held, that handshake's own hold flag. A
        // handshake that is set but not holding does not excuse a write that makes no progress.
        QTest::addColumn<Handshake>("handshake");
        QTest::addColumn<quint32>("holds");
        QTest::addColumn<bool>("stuck");
        QTest::newRow("no handshake") << Handshake::None << quint32(0) << true;
        QTest::newRow("XON/XOFF, no XOFF") << Handshake::XonXoff << quint32(0) << true;
        QTest::newRow("RTS/CTS, CTS on") << Handshake::RtsCts << quint32(0) << true;
        QTest::newRow("XOFF received") << Handshake::XonXoff << quint32(platform::fXoffHold) << false;
        QTest::newRow("CTS off") << Handshake::RtsCts << quint32(platform::fCtlHold) << false;
        QTest::newRow("DSR off") << Handshake::DsrDtr << quint32(platform::fDsrHold) << false;
    }
    void aStuckWriteCountsUnlessTheHandshakeHoldsIt()
    {
        QFETCH(platform::TSerialPortNG::Handshake, handshake);
        QFETCH(quint32, holds);
        QFETCH(bool, stuck);
        Station station;
        station.port.SetBaudRate(115200);
        station.port.SetFlowControl(handshake);
        station.port.holdWrites = true;
        QSignalSpy ended(&station.loop, &SendLoop::SendEnded);
        station.loop.StartenClick(station.dir.write("prog.nc", "A\nB\n"));
        // Waits for the lead-in write, because it is made after StartenClick returns, before the
        // hold flags are set on the write under way.
        QTRY_COMPARE(station.port.writes.size(), 1);
        station.port.setHoldFlags(holds);
        if (stuck) {
            QVERIFY(ended.wait(5000));
            QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung abgebrochen!"));
            QCOMPARE(station.port.writes.size(), 1);
            return;
        }
        QVERIFY(!ended.wait(2500));
        // Released, the line goes on; the time without progress starts anew.
        station.port.setHoldFlags(0);
        station.port.holdWrites = false;
        station.port.finishWrite();
        QVERIFY(ended.wait(2000));
        QCOMPARE(station.port.writes, (Bytes{"\n", "A\n", "B\n"}));
        QCOMPARE(station.view.statuses.last(), QStringLiteral("Übertragung beendet"));
    }

    void longProgramGoesOutInOrder()
    {
        Station station;
        QByteArray program;
        Bytes expected{"\n"};
        // 20000 lines with CR LF and LF alternating must all arrive with LF, one write per line
        // after the lead-in, in file order.
        for (int n = 1; n <= 20000; ++n) {
            const QByteArray line = "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 97);
            program += line + (n % 2 ? "\r\n" : "\n");
            expected.append(line + '\n');
        }
        station.sendAll(station.dir.write("long.nc", program));
        QCOMPARE(station.port.writes.size(), expected.size());
        QCOMPARE(station.port.writes, expected);
    }
};

// The tests use no widgets. QTEST_GUILESS_MAIN gives a QCoreApplication, whose event loop runs the
// timers and queued steps that qWait and the signal spies wait for.
QTEST_GUILESS_MAIN(TstSendLoop)
#include "tst_sendloop.moc"
