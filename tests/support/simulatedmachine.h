#pragma once

#include "support/envguard.h"
#include "support/scratchdir.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace norvane::test {

// The simulated machine (tools/simmachine) on COM1: a norvane.ini in a
// scratch folder, which is the program directory too, maps COM1 to the
// machine's end of a pseudo-terminal. It records what it receives in
// record(). Suites that use it define NORVANE_SIMMACHINE.
struct SimulatedMachine
{
    ScratchDir dir;
    QString link = dir.path(QStringLiteral("ttyNC"));
    QString record = dir.path(QStringLiteral("record.nc"));
    EnvGuard programDir{"NORVANE_DIR", dir.path().toLocal8Bit()};
    QProcess process;

    SimulatedMachine() { dir.write(QStringLiteral("norvane.ini"), "[ports]\nCOM1=" + link.toLocal8Bit() + "\n"); }
    ~SimulatedMachine() { kill(); }
    SimulatedMachine(const SimulatedMachine &) = delete;
    SimulatedMachine &operator=(const SimulatedMachine &) = delete;

    // args give the line, e.g. "--baud", "9600"; the machine records.
    bool start(const QStringList &args)
    {
        process.start(QStringLiteral(NORVANE_SIMMACHINE),
                      QStringList{"--link", link, "--record", record} + args);
        return process.waitForStarted() && process.waitForReadyRead(5000);
    }
    QByteArray recorded() const
    {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The machine's end of the line closes with it.
    void kill()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished();
    }
};

} // namespace norvane::test
