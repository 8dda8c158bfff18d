/*
 * Carries SIGTERM, SIGHUP and SIGINT into the event loop: the constructor makes a pipe, watches
 * its read end with a QSocketNotifier and installs onEndSignal for each signal, and readPipe turns
 * every byte the handler wrote into a Received emission. The pipe's descriptors live in g_pipe
 * because the handler cannot reach the object, so construction and destruction must bracket the
 * handlers' lifetime.
 */
#include "endsignals.h"

#include "platform/systemreason.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace norvane::platform {

namespace {

// The pipe's ends, for the handler, which may touch nothing else.
int g_pipe[2] = {-1, -1};

extern "C" void onEndSignal(int signal)
{
    // The write may change errno, and the interrupted code may be about to read it, so it is put
    // back unchanged.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to act on.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

EndSignals::EndSignals(QObject *parent) : QObject(parent)
{
    Q_ASSERT(g_pipe[0] < 0);
    // O_NONBLOCK keeps the handler from blocking on a full pipe and lets readPipe stop once it is
    // empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Norvane: Signale lassen sich nicht abfangen (%s)", qPrintable(SystemReason(errno)));
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    for (const int signal : Signals())
        handle(signal, onEndSignal);
}

EndSignals::~EndSignals()
{
    if (g_pipe[0] < 0)
        return;
    // Default handling comes back before the pipe closes, so a late signal never writes to a
    // closed or reused descriptor.
    for (const int signal : Signals())
        handle(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

const QList<int> &EndSignals::Signals()
{
    static const QList<int> signals_{SIGTERM, SIGHUP, SIGINT};
    return signals_;
}

QString EndSignals::Name(int signal)
{
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    }
    return QStringLiteral("Signal %1").arg(signal);
}

void EndSignals::readPipe()
{
    unsigned char byte = 0;
    // Reads until the non-blocking pipe is empty, so several signals that arrive before the
    // notifier fires are all emitted, in order.
    while (::read(g_pipe[0], &byte, 1) == 1)
        emit Received(int(byte));
}

} // namespace norvane::platform
