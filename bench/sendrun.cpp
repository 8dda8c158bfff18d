/*
 * Helpers for one send to the simulated machine, in this order: startSend reads the program,
 * clears the old record and starts the machine; the caller then sends, waits for the machine to
 * end and reads its report into an Outcome; checkArrival compares the recorded bytes with the
 * expected ones; figure and cpuFigure turn the Outcome into table figures. Problems accumulate in
 * Outcome::problem, and a byte mismatch also sets faulty.
 */
#include "sendrun.h"

#include "programlines.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <sys/resource.h>

namespace norvane::bench {

QByteArray programBytes(const QString &path)
{
    QByteArray bytes;
    // The lines are joined as programLines gives them, so any line ends are whatever it keeps.
    for (const QByteArray &line : programLines(path))
        bytes += line;
    return bytes;
}

QString Setup::path(const Context &context) const
{
    return QDir(context.samples).filePath(sample);
}

void Outcome::addProblem(const QString &text)
{
    // Problems are joined with "; ", so adding "a" then "b" gives "a; b".
    problem += (problem.isEmpty() ? QString() : QStringLiteral("; ")) + text;
}

int timeoutMs(const Setup &setup, qsizetype chars)
{
    // Three times the line time in ms plus 15 s: 1000 characters at 9600 baud give
    // 3000*1000*10/9600 = 3125, so 18125 ms.
    return int(3000.0 * double(chars) * FrameBits / double(setup.baud)) + 15000;
}

QString recordFile(const Context &context)
{
    return context.workDir + QStringLiteral("/received.nc");
}

QString reportFile(const Context &context)
{
    return context.workDir + QStringLiteral("/report.json");
}

SendStart startSend(const Context &context, const Setup &setup)
{
    SendStart send;
    send.program = programBytes(setup.path(context));
    // An empty program counts as unreadable, so an empty sample also stops the send here.
    if (send.program.isEmpty()) {
        send.problem = QStringLiteral("cannot read ") + setup.sample;
        return send;
    }
    // Removed before the machine starts, so a record left by an earlier send can never pass
    // checkArrival.
    QFile::remove(recordFile(context));
    send.sim = std::make_unique<SimRun>(context.simmachine, simArgs(context, setup, send.program.size()),
                                        reportFile(context));
    send.problem = send.sim->start();
    return send;
}

QStringList simArgs(const Context &context, const Setup &setup, qsizetype chars)
{
    return QStringList{QStringLiteral("--baud"), QString::number(setup.baud), QStringLiteral("--link"), context.link,
                       QStringLiteral("--exit-on-close"), QStringLiteral("--exit-idle"), QStringLiteral("2000"),
                       QStringLiteral("--timeout"), QString::number(timeoutMs(setup, chars)),
                       QStringLiteral("--record"), recordFile(context)}
        + setup.flowArgs;
}

void checkArrival(Outcome &outcome, const Context &context, const QByteArray &expected)
{
    if (outcome.report.isEmpty()) {
        outcome.addProblem(QStringLiteral("no report from the simulated machine"));
        return;
    }
    QFile file(recordFile(context));
    // A missing record reads as nothing received.
    const QByteArray received = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (received == expected)
        return;
    // The position is 1-based; when received is a prefix of expected, as "ab" against "abc",
    // mismatch stops at its end and the text says character 3.
    const auto firstDifference = std::mismatch(received.cbegin(), received.cend(), expected.cbegin(), expected.cend());
    outcome.addProblem(QStringLiteral("the machine received %1 characters, %2 expected; they differ from character %3 on")
                           .arg(received.size())
                           .arg(expected.size())
                           .arg(firstDifference.first - received.cbegin() + 1));
    // The figures stay in the Outcome, but faulty travels with them into each Figure.
    outcome.faulty = true;
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system time, seconds and microseconds added separately.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Figure figure(const Outcome &outcome, const char *key, double scale)
{
    // Without a report there is no value, only the problem text.
    if (outcome.report.isEmpty())
        return {std::nullopt, outcome.problem};
    return {outcome.report.value(QLatin1String(key)).toDouble() * scale, outcome.problem, outcome.faulty};
}

Figure cpuFigure(const Outcome &outcome)
{
    if (!outcome.cpuShare)
        return {std::nullopt, outcome.problem.isEmpty() ? QStringLiteral("no processor time") : outcome.problem};
    // A share of 0.25 of a core shows as 25.
    return {*outcome.cpuShare * 100, outcome.problem, outcome.faulty};
}

} // namespace norvane::bench
