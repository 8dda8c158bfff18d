/*
 * SimRun runs the simulated machine as a child process: the constructor adds the report file to
 * its arguments, start launches it and reads the device it names on its first stdout line,
 * waitForEnd lets the event loop run until it exits, and report reads the JSON it left behind.
 */
#include "simrun.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTimer>

namespace norvane::bench {

SimRun::SimRun(const QString &program, const QStringList &args, const QString &reportFile)
    : m_args(args + QStringList{QStringLiteral("--report"), reportFile})
    , m_reportFile(reportFile)
{
    m_process.setProgram(program);
}

SimRun::~SimRun()
{
    // A machine still running is asked to terminate, given three seconds, then killed; the last
    // wait has no limit.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished();
    }
}

QString SimRun::start()
{
    // A stale report would otherwise be read as this run's.
    QFile::remove(m_reportFile);
    m_process.setArguments(m_args);
    m_process.start();
    if (!m_process.waitForStarted())
        return QStringLiteral("simmachine did not start: ") + m_process.errorString();
    // Each wait allows five seconds for more output until a whole line has arrived.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(5000))
            return QStringLiteral("simmachine gave no device: ") + errorOutput();
    }
    m_device = QString::fromLocal8Bit(m_process.readLine().trimmed());
    return {};
}

bool SimRun::waitForEnd(int timeoutMs)
{
    // A machine that has already exited counts as ended.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Whichever comes first, the exit or the timeout, quits the loop; the state afterwards tells
    // which.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return m_process.state() == QProcess::NotRunning;
}

QJsonObject SimRun::report() const
{
    QFile file(m_reportFile);
    // A missing or unparsable file gives an empty object, which figure and checkArrival take as no
    // report.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QString SimRun::errorOutput()
{
    return QString::fromLocal8Bit(m_process.readAllStandardError()).trimmed();
}

} // namespace norvane::bench
