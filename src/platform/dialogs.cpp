/*
 * Routes the four kinds of operator messages through one process-wide sink pointer, falling back
 * to warnings in the Qt log when none is set. The application title is kept next to it for sinks
 * to read.
 */
#include "dialogs.h"

#include "error.h"

#include <QDebug>

namespace norvane::platform {

namespace {

DialogSink *g_sink = nullptr;
QString g_title;

} // namespace

DialogSink *setDialogSink(DialogSink *sink)
{
    return std::exchange(g_sink, sink);
}

void setApplicationTitle(const QString &title)
{
    g_title = title;
}

QString applicationTitle()
{
    return g_title;
}

void showMessage(const QString &text)
{
    if (g_sink)
        g_sink->message(text);
    else
        qWarning().noquote() << text;
}

void showErrorBox(const QString &text)
{
    if (g_sink)
        g_sink->errorBox(text);
    else
        qWarning().noquote() << "Fehler:" << text;
}

bool askWarning(const QString &text)
{
    if (g_sink)
        return g_sink->question(text);
    qWarning().noquote() << "Warnung:" << text;
    return false;
}

QString exceptionText(const QString &message)
{
    // Code values are compared: "Fehler!" ends in '!' (0x21), below '.', and stays as it is;
    // "Datei fehlt" gets a dot; a text ending in '.' is unchanged; an empty message stays empty.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void showException(const QString &message)
{
    const QString text = exceptionText(message);
    if (g_sink)
        g_sink->exception(text);
    else
        qWarning().noquote() << text;
}

void showException(const std::exception &e)
{
    // Error's text is taken as it is; any other exception's what() is read in the local 8-bit
    // encoding.
    if (const auto *error = dynamic_cast<const Error *>(&e))
        showException(error->text());
    else
        showException(QString::fromLocal8Bit(e.what()));
}

} // namespace norvane::platform
