// bench-receiveprobe: one measurement of the reception for norvane-bench,
// in a process of its own because the receive window needs a QApplication.
//
//   bench-receiveprobe window|raw FILE LINES [BYTES_PER_SECOND]
//   bench-receiveprobe keys FILE LINES
//
// Makes a program of LINES lines out of the lines of FILE, framed with DC2
// and DC4 as a machine punches it, and writes it into a pseudo-terminal: as
// fast as the pty takes it, or paced at BYTES_PER_SECOND. On the other side:
//   window  the receive window on the real port: QtSerialPortNG, the
//           reception, the editor, the status bar, all on the window thread
//   raw     read() on the slave, the plainest station, as the baseline
// Prints one line of JSON: seconds from the first write to the stop
// character taken in, bytes, lines, and for the window the longest pause of
// its event loop.
//
// keys: the receive window holding such a program (appended as a reception
// appends it), and the operator typing into it: for a keystroke at the
// start, in the middle and at the end of the text, and in the empty editor
// before, the time from the key press to the end of the repaint that shows
// it, as the median and the slowest of KeyCount keystrokes each.

#include "programlines.h"

#include "platform/qtserialport.h"
#include "station/empfang.h"
#include "station/rxeditor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace norvane;
using Clock = std::chrono::steady_clock;

namespace {

struct Program
{
    QByteArray stream;     // what the machine sends
    qsizetype textSize = 0;  // what the editor holds at the end
};

Program makeProgram(const QString &path, qint64 count)
{
    const QList<QByteArray> lines = bench::programLines(path);
    if (lines.isEmpty())
        return {};
    Program program;
    program.stream = "\x12";
    for (qint64 i = 0; i < count; ++i) {
        const QByteArray &line = lines[i % lines.size()];
        program.stream += line;
        program.textSize += line.size() + 1;  // LF becomes CR LF
    }
    program.stream += "\x14";
    program.textSize += 2;  // the empty line that the stop character ends
    return program;
}

// A pty whose slave stays open here, so the master never reads EIO.
struct Pty
{
    int master = -1;
    int slave = -1;
    QString slavePath;

    bool open()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return false;
        slavePath = QString::fromLocal8Bit(ptsname(master));
        slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (slave < 0 || tcgetattr(slave, &t) != 0)
            return false;
        cfmakeraw(&t);
        return tcsetattr(slave, TCSANOW, &t) == 0;
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

// Writes the stream into the master, paced when rate > 0: a slice a
// millisecond, on absolute deadlines so that the pace does not drift.
void writeStream(int fd, const QByteArray &stream, double rate)
{
    const qsizetype slice = rate > 0 ? std::max<qsizetype>(1, qsizetype(rate / 1000)) : stream.size();
    auto deadline = Clock::now();
    qsizetype done = 0;
    while (done < stream.size()) {
        const qsizetype end = std::min(stream.size(), done + slice);
        while (done < end) {
            const ssize_t n = ::write(fd, stream.constData() + done, size_t(end - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EINTR)
                return;
        }
        if (rate > 0) {
            deadline += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(deadline);
        }
    }
}

int report(double seconds, const Program &program, qint64 lines, double pauseMs, const QString &error)
{
    std::printf("{\"seconds\": %.6f, \"bytes\": %lld, \"lines\": %lld, \"longest_pause_ms\": %.1f, \"error\": \"%s\"}\n",
                seconds, static_cast<long long>(program.stream.size()), static_cast<long long>(lines), pauseMs,
                qPrintable(error));
    return error.isEmpty() ? 0 : 1;
}

int rawReads(Pty &pty, const Program &program, qint64 lines, double rate)
{
    std::thread writer(writeStream, pty.master, std::cref(program.stream), rate);
    const auto start = Clock::now();
    qsizetype got = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    while (got < program.stream.size()) {
        pollfd p{pty.slave, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t n = ::read(pty.slave, buffer.data(), size_t(buffer.size()));
        if (n > 0)
            got += n;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    return report(seconds, program, lines, 0,
                  got == program.stream.size() ? QString() : QStringLiteral("%1 bytes arrived").arg(got));
}

int receiveWindow(Pty &pty, const Program &program, qint64 lines, double rate)
{
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("norvane.ini")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[ports]\nCOM1=" + pty.slavePath.toLocal8Bit() + "\n") < 0)
        return report(0, program, lines, 0, QStringLiteral("cannot write norvane.ini"));
    ini.close();
    qputenv("NORVANE_DIR", (dir.path() + QLatin1Char('/')).toLocal8Bit());

    station::StationState state;
    station::TransferSettings &s = state.Settings;
    s.TxCOM = s.RxCOM = 1;
    s.RxBAUD = 115200;
    s.RxDATA = 8;
    s.RxZSTART = 18;
    s.RxZSTOP = 20;
    s.RxENDE = 10;
    QWidget mainWindow;
    platform::QtSerialPortNG port;
    station::TEForm form(state, &mainWindow, port);
    form.show();
    if (!port.Active())
        return report(0, program, lines, 0, QStringLiteral("the port did not open"));

    // The longest time the window did not get to a 10 ms tick.
    double longestPause = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(10);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, sinceTick.nsecsElapsed() / 1e6 - 10);
        sinceTick.restart();
    });

    QEventLoop loop;
    double seconds = 0;
    const auto start = Clock::now();
    QObject::connect(form.Status, &QStatusBar::messageChanged, &loop, [&](const QString &text) {
        if (text.startsWith(QStringLiteral("Übertragung beendet"))) {
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
            loop.quit();
        }
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    sinceTick.start();
    tick.start();
    std::thread writer(writeStream, pty.master, std::cref(program.stream), rate);
    loop.exec();
    tick.stop();
    writer.join();

    QString error;
    if (seconds == 0)
        error = QStringLiteral("the stop character did not arrive");
    else if (form.Empfangsbuffer->Text().size() != program.textSize)
        error = QStringLiteral("the editor holds %1 of %2 bytes").arg(form.Empfangsbuffer->Text().size()).arg(program.textSize);
    return report(seconds, program, lines, longestPause, error);
}

constexpr int KeyCount = 21;

struct KeyTimes
{
    double medianMs = 0;
    double slowestMs = 0;
};

// Notes that the editor's text area was painted.
class PaintSpy : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// Types KeyCount characters where the caret stands, each shown before the next.
KeyTimes typeKeys(station::RxEditor &editor)
{
    PaintSpy spy;
    editor.viewport()->installEventFilter(&spy);
    QList<double> times;
    for (int i = 0; i < KeyCount; ++i) {
        QApplication::processEvents();
        spy.painted = false;
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("X"));
        QApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("X"));
        QApplication::sendEvent(&editor, &release);
        // The painting that shows the character happens when the window's
        // event loop gets to it.
        while (!spy.painted && clock.elapsed() < 5000)
            QApplication::processEvents();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    editor.viewport()->removeEventFilter(&spy);
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.last()};
}

int keystrokes(const QString &path, qint64 lines)
{
    const QList<QByteArray> programLines = bench::programLines(path);
    if (programLines.isEmpty()) {
        std::printf("{\"error\": \"cannot read %s\"}\n", qPrintable(path));
        return 1;
    }
    station::StationState state;
    state.PortType = 3;  // no port: the window is only typed into
    QWidget mainWindow;
    platform::QtSerialPortNG port;
    station::TEForm form(state, &mainWindow, port);
    form.show();
    station::RxEditor &editor = *form.Empfangsbuffer;
    editor.setFocus();
    const auto settle = [] {
        // The editor holds its repaints back for a moment after an append.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settle();
    const KeyTimes empty = typeKeys(editor);

    editor.ClearAll();
    QByteArray block;
    for (qint64 i = 0; i < lines; ++i) {
        QByteArray line = programLines[i % programLines.size()];
        line.chop(1);
        block += line + "\r\n";
        if (block.size() >= 64 * 1024 || i + 1 == lines) {
            editor.AppendLines(block);
            block.clear();
        }
    }
    settle();
    const auto at = [&](long position) {
        editor.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, position);
        settle();
        return typeKeys(editor);
    };
    const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long middle = editor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, editor.lines() / 2);
    const KeyTimes start = at(0);
    const KeyTimes half = at(middle);
    const KeyTimes end = at(length);
    std::printf("{\"lines\": %lld, \"empty_ms\": %.2f, \"empty_slowest_ms\": %.2f, \"start_ms\": %.2f, "
                "\"start_slowest_ms\": %.2f, \"middle_ms\": %.2f, \"middle_slowest_ms\": %.2f, \"end_ms\": %.2f, "
                "\"end_slowest_ms\": %.2f, \"error\": \"\"}\n",
                static_cast<long long>(lines), empty.medianMs, empty.slowestMs, start.medianMs, start.slowestMs,
                half.medianMs, half.slowestMs, end.medianMs, end.slowestMs);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool keys = argc >= 4 && qstrcmp(argv[1], "keys") == 0;
    if (argc < 4 || (qstrcmp(argv[1], "window") != 0 && qstrcmp(argv[1], "raw") != 0 && !keys)) {
        std::fprintf(stderr, "usage: bench-receiveprobe window|raw FILE LINES [BYTES_PER_SECOND]\n"
                             "       bench-receiveprobe keys FILE LINES\n");
        return 2;
    }
    const qint64 lines = std::atoll(argv[3]);
    if (keys)
        return keystrokes(QString::fromLocal8Bit(argv[2]), lines);
    const double rate = argc > 4 ? std::atof(argv[4]) : 0;
    const Program program = makeProgram(QString::fromLocal8Bit(argv[2]), lines);
    if (program.stream.isEmpty())
        return report(0, program, lines, 0, QStringLiteral("cannot read ") + QString::fromLocal8Bit(argv[2]));
    Pty pty;
    if (!pty.open())
        return report(0, program, lines, 0, QStringLiteral("no pseudo-terminal"));
    return qstrcmp(argv[1], "raw") == 0 ? rawReads(pty, program, lines, rate)
                                         : receiveWindow(pty, program, lines, rate);
}
