// bench-sendprobe: a send through the real send window for norvane-bench,
// in a process of its own: the window needs a QApplication, and the memory
// and the processor time measured are the whole program's.
//
//   bench-sendprobe FILE BAUD [--lamps] [--wait S | --idle S]
//
// Shows the send window on COM1 of the program directory (NORVANE_DIR) at
// BAUD 8N1 with XON/XOFF and LF at the end of each line, as a machine loaded
// with those settings has it, with its lamp panel when --lamps says so, lets
// it stand idle with its port open for a second, and then sends FILE as
// "Starten" does. With --wait the machine has a start character (DC2) and
// the window waits S seconds for it; with --idle it stands idle S seconds
// more. Prints one line of JSON: the resident memory of the idle window and
// the peak from then on, in kB; seconds and processor seconds of the send
// (of the wait, of the idle time); the status text at its end.

#include "platform/appexec.h"
#include "platform/qtserialport.h"
#include "station/senden.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

using namespace norvane;

namespace {

constexpr int IdleMs = 1000;

// A line of /proc/self/status such as "VmHWM:  1234 kB", in kB; -1 without it.
qint64 statusKb(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).simplified().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak back to what is resident now, so that the start-up does not
// count as part of the send.
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int report(qint64 idleKb, qint64 peakKb, double seconds, double cpu, const QString &status, const QString &error)
{
    std::printf("{\"idle_kb\": %lld, \"peak_kb\": %lld, \"seconds\": %.6f, \"cpu_seconds\": %.6f, "
                "\"status\": \"%s\", \"error\": \"%s\"}\n",
                static_cast<long long>(idleKb), static_cast<long long>(peakKb), seconds, cpu, qPrintable(status),
                qPrintable(error));
    return error.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    enum class Mode { Send, Wait, Idle } mode = Mode::Send;
    bool lamps = false;
    int spanMs = 0;
    bool usable = args.size() >= 2;
    for (qsizetype i = 2; usable && i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--lamps")) {
            lamps = true;
        } else if ((args[i] == QStringLiteral("--wait") || args[i] == QStringLiteral("--idle")) && i + 1 < args.size()
                   && mode == Mode::Send) {
            mode = args[i] == QStringLiteral("--wait") ? Mode::Wait : Mode::Idle;
            spanMs = int(args[++i].toDouble(&usable) * 1000);
            usable = usable && spanMs > 0;
        } else {
            usable = false;
        }
    }
    if (!usable) {
        std::fprintf(stderr, "usage: bench-sendprobe FILE BAUD [--lamps] [--wait S | --idle S]\n");
        return 2;
    }
    const QFileInfo file(args[0]);

    station::StationState state;
    station::TransferSettings &s = state.Settings;
    s.TxCOM = s.RxCOM = 1;
    s.TxBAUD = args[1].toInt();
    s.TxDATA = 8;
    s.TxFLUSS = station::Flow::XonXoff;
    s.TxENDE = 10;
    if (mode == Mode::Wait)
        s.TxZSTART = 18;
    state.Suite.DirOutbox = file.absolutePath() + QLatin1Char('/');
    QWidget mainWindow;
    platform::QtSerialPortNG port;
    platform::TAppExec launcher;
    station::TSForm form(state, &mainWindow, port, launcher);
    form.show();
    if (lamps)
        form.Status1Click();
    if (!port.Active())
        return report(-1, -1, 0, 0, {}, QStringLiteral("the port did not open"));
    form.Sendedatei->setText(file.absoluteFilePath());

    QEventLoop loop;
    QTimer::singleShot(IdleMs, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 idleKb = statusKb("VmRSS");
    if (!resetPeak())
        return report(idleKb, -1, 0, 0, {}, QStringLiteral("cannot reset the peak: /proc/self/clear_refs"));

    QString status;
    QString error;
    const double cpuAtStart = processSeconds();
    QElapsedTimer timer;
    timer.start();
    if (mode == Mode::Send) {
        QObject::connect(form.Status, &QStatusBar::messageChanged, &loop, [&](const QString &text) {
            if (text.startsWith(QStringLiteral("Übertragung beendet")) || text.startsWith(QStringLiteral("Übertragung abgebrochen"))) {
                status = text;
                loop.quit();
            }
        });
        form.StartenClick();
        loop.exec();
        if (!status.startsWith(QStringLiteral("Übertragung beendet")))
            error = QStringLiteral("the send did not end");
    } else {
        if (mode == Mode::Wait)
            form.StartenClick();
        QTimer::singleShot(spanMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        status = form.Status->currentMessage();
        if (mode == Mode::Wait && !form.Stoppen->isEnabled())
            error = QStringLiteral("the send did not wait");
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = processSeconds() - cpuAtStart;
    const qint64 peakKb = statusKb("VmHWM");
    if (mode == Mode::Wait)
        form.StoppenClick();
    form.close();
    return report(idleKb, peakKb, seconds, cpu, status, error);
}
