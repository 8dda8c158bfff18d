/*
 * Deals with starting without a graphical session in two ways. MissingDisplayText predicts the
 * failure from the platform choice and the environment before Qt starts. DisplayStartGuard, while
 * it lives, turns Qt's fatal message into a German one-line explanation and exit code 1. The
 * handler it replaces is kept in one global and put back by the destructor.
 */
#include "displaycheck.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace norvane::platform {

namespace {

QtMessageHandler g_previousHandler = nullptr;

QString displayNames()
{
    QStringList named;
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(variable))
            named << QStringLiteral("%1 „%2“").arg(QLatin1String(variable), qEnvironmentVariable(variable));
    }
    // With DISPLAY set to ":0" and WAYLAND_DISPLAY unset, this gives "DISPLAY „:0“".
    return named.isEmpty() ? QStringLiteral("DISPLAY und WAYLAND_DISPLAY sind nicht gesetzt") : named.join(u", ");
}

void onStartMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // The previous handler sees every message first, so Qt's own fatal text still reaches the log
    // before the explanation.
    if (g_previousHandler)
        g_previousHandler(type, context, text);
    if (type != QtFatalMsg)
        return;
    const QByteArray line = QStringLiteral("Norvane kann kein Fenster öffnen: keine Verbindung zur grafischen "
                                           "Oberfläche (%1).\n")
                                .arg(displayNames())
                                .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    // Half made, Qt's objects must not be torn down; nothing of the
    // program's is open yet.
    std::_Exit(1);
}

} // namespace

QString MissingDisplayText(int argc, char **argv)
{
    QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i) {
        // A later "-platform" overrides QT_QPA_PLATFORM and any earlier one; a trailing
        // "-platform" without a value is ignored.
        if (std::strcmp(argv[i], "-platform") == 0 && i + 1 < argc)
            platform = QString::fromLocal8Bit(argv[i + 1]);
    }
    // An unset platform counts as needing a display; a platform such as "offscreen" needs none and
    // gives an empty text.
    const bool needsDisplay = platform.isEmpty() || platform.startsWith(QLatin1String("xcb"))
        || platform.startsWith(QLatin1String("wayland"));
    if (!needsDisplay || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return QStringLiteral("Norvane kann kein Fenster öffnen: keine grafische Oberfläche (%1).").arg(displayNames());
}

DisplayStartGuard::DisplayStartGuard()
{
    g_previousHandler = qInstallMessageHandler(onStartMessage);
}

DisplayStartGuard::~DisplayStartGuard()
{
    qInstallMessageHandler(g_previousHandler);
}

} // namespace norvane::platform
