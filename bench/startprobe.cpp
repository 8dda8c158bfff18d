// bench-startprobe: the program's start for norvane-bench, in a process of
// its own because the main window needs a QApplication.
//
//   bench-startprobe start [ARGUMENTS]
//   bench-startprobe fill MANY NONE ROUNDS
//
// start   starts as the program does (its main(), StartNorvane with
//         ARGUMENTS) and prints "shown" on stdout once the main window has
//         painted for the first time; then it ends the program as the
//         operator would. The program directory comes from NORVANE_DIR.
// fill    ROUNDS times: builds the main window on NONE, a program directory
//         whose machine folder is empty, points the window at MANY's machine
//         folder, which holds the profiles, and times FillMachineList, the
//         step of the window's creation that lists the machines. Prints one
//         line of JSON: the median time of the fill, the median time
//         QDir::entryList takes to list the same folder unsorted, and the
//         entries the list shows.

#include "station/main.h"
#include "station/program.h"
#include "station/startupstate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace norvane;

namespace {

// Says "shown" once anything of the main window has been painted, when that
// painting is through.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        if (!qobject_cast<station::TUebertragung *>(static_cast<QWidget *>(watched)->window()))
            return false;
        m_seen = true;
        QTimer::singleShot(0, qApp, [] {
            std::puts("shown");
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }

private:
    bool m_seen = false;
};

// What the program's main() does, with the watch installed.
int start(QApplication &app)
{
    FirstPaint watch;
    app.installEventFilter(&watch);
    return station::StartNorvane(app, app.arguments().mid(2));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The list of a window built without machines, filled from folder as the
// window's creation fills it.
double timedFill(const QString &none, const QString &folder, qsizetype *entries)
{
    qputenv("NORVANE_DIR", none.toLocal8Bit());
    station::StationState state;
    station::TUebertragung window(state, {});
    state.Suite.DirMachine = folder;
    QElapsedTimer timer;
    timer.start();
    window.FillMachineList();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *entries = window.Maschinenliste->count();
    return ms;
}

int fill(const QString &many, const QString &none, int rounds)
{
    qputenv("NORVANE_DIR", many.toLocal8Bit());
    const QString folder = station::ReadSuitePaths().DirMachine;
    QList<double> fillMs, listMs;
    qsizetype entries = 0;
    qsizetype listed = 0;
    for (int round = 0; round < rounds; ++round) {
        fillMs << timedFill(none, folder, &entries);
        QElapsedTimer timer;
        timer.start();
        listed = QDir(folder).entryList({QStringLiteral("*.mfi")}, QDir::Files, QDir::Unsorted).size();
        listMs << double(timer.nsecsElapsed()) / 1e6;
    }
    std::printf("{\"fill_ms\": %.3f, \"list_ms\": %.3f, \"entries\": %lld, \"listed\": %lld}\n", median(fillMs),
                median(listMs), static_cast<long long>(entries), static_cast<long long>(listed));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 2 && qstrcmp(argv[1], "start") == 0)
        return start(app);
    if (argc == 5 && qstrcmp(argv[1], "fill") == 0)
        return fill(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::max(1, std::atoi(argv[4])));
    std::fprintf(stderr, "usage: bench-startprobe start [ARGUMENTS] | fill MANY NONE ROUNDS\n");
    return 2;
}
