#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace norvane::bench {

// The simulated machine (tools/simmachine) as the peer of one measurement.
// Its figures come from its report; it ends by itself once the line has
// been idle for a while (--exit-idle) or its --timeout has passed.
class SimRun
{
public:
    SimRun(const QString &program, const QStringList &args, const QString &reportFile);
    ~SimRun();
    SimRun(const SimRun &) = delete;
    SimRun &operator=(const SimRun &) = delete;

    // Starts it and waits for its device; an error text, empty on success.
    QString start();
    QString device() const { return m_device; }
    // Runs the event loop until the machine has ended; false after timeoutMs.
    bool waitForEnd(int timeoutMs);
    QJsonObject report() const;
    QString errorOutput();

private:
    QProcess m_process;
    QStringList m_args;
    QString m_reportFile;
    QString m_device;
};

} // namespace norvane::bench
