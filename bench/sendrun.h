#pragma once

#include "benchcontext.h"
#include "benchtable.h"
#include "simrun.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norvane::bench {

// 8N1 throughout: ten bits a character.
constexpr double FrameBits = 10;

// The bytes of a program as the benchmarks send it, line by line.
QByteArray programBytes(const QString &path);

// A machine set up for one send, with what it must take. sample is a file
// of the samples folder, or a path.
struct Setup
{
    long baud = 9600;
    QString sample;
    QStringList flowArgs;

    QString path(const Context &context) const;
};

// One send to the simulated machine, by whichever writer.
struct Outcome
{
    QJsonObject report;
    QString problem;
    // The machine did not receive exactly the bytes sent.
    bool faulty = false;
    // Processor time over wall time while sending.
    std::optional<double> cpuShare = std::nullopt;
    // Processor time of the sending process, in seconds.
    std::optional<double> cpuSeconds = std::nullopt;

    void addProblem(const QString &text);
};

// Three times the line time, for a machine busy with other things too.
int timeoutMs(const Setup &setup, qsizetype chars);

// Where the machine keeps what it receives.
QString recordFile(const Context &context);

// The machine ends once the station closes the port, or when the line has
// been idle long enough that nothing more is coming. It keeps what it
// receives in recordFile.
QStringList simArgs(const Context &context, const Setup &setup, qsizetype chars);

// Where the machine writes its report.
QString reportFile(const Context &context);

// One send of setup's program begun: the program read, the machine's record
// cleared and the machine started for it; problem says why not.
struct SendStart
{
    QByteArray program;
    std::unique_ptr<SimRun> sim;
    QString problem;
};
SendStart startSend(const Context &context, const Setup &setup);

// A send is judged by what the machine received: the figures of a send that
// lost, added or changed a byte count for nothing.
void checkArrival(Outcome &outcome, const Context &context, const QByteArray &expected);

// Processor time of this process so far, all threads, in seconds.
double processSeconds();

// A figure from the machine's report, key times scale.
Figure figure(const Outcome &outcome, const char *key, double scale = 1);
// The sender's share of a core, in percent.
Figure cpuFigure(const Outcome &outcome);

} // namespace norvane::bench
