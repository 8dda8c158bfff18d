#pragma once

#include <QObject>

class QSocketNotifier;

namespace norvane::platform {

// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, kill, Ctrl+C) reach the
// program as Received on the thread that made this object, so that it can
// end as the operator's "Beenden" would: ports closed, their lock files
// removed. Left to the system, they would end the process on the spot and
// leave the lock files behind.
//
// The handler only writes the signal's number into a pipe; the pipe's
// notifier does the rest in the event loop. One object at a time; its end
// gives the signals their default handling back.
class EndSignals : public QObject
{
    Q_OBJECT

public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    // SIGTERM, SIGHUP, SIGINT.
    static const QList<int> &Signals();
    // "SIGTERM" and so on.
    static QString Name(int signal);

signals:
    void Received(int signal);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
};

} // namespace norvane::platform
