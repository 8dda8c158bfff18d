#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <utility>

namespace norvane::platform {

// The four ways the program speaks to the operator. Logic in the library calls
// the free functions below; the program installs a sink on message boxes, the
// tests one that records what would have been shown and answers questions.
class DialogSink
{
public:
    virtual ~DialogSink() = default;

    // Plain message: the application title, the text, "OK".
    virtual void message(const QString &text) = 0;
    // Error box: title "Fehler", error icon, the single button "&Abbrechen".
    virtual void errorBox(const QString &text) = 0;
    // Question: title "Warnung", "&Ja" (default) and "&Nein" (Escape); true for "&Ja".
    virtual bool question(const QString &text) = 0;
    // Default exception handler: application title, stop icon, "OK".
    virtual void exception(const QString &text) = 0;
};

// Installs the sink that the free functions use and returns the one it replaces.
// Without a sink the texts go to standard error and questions answer "&Nein".
DialogSink *setDialogSink(DialogSink *sink);

void setApplicationTitle(const QString &title);
QString applicationTitle();

void showMessage(const QString &text);
void showErrorBox(const QString &text);
bool askWarning(const QString &text);

// The text that the default exception handler shows: a full stop is added when
// the last character's code lies above that of ".".
QString exceptionText(const QString &message);
void showException(const std::exception &e);
void showException(const QString &message);

// Runs a handler the way the window system runs an event handler: an exception
// ends the handler, the default exception handler shows it, and the program
// goes on. Qt must never see an exception, so every handler body that may
// throw runs inside this.
template <typename F>
void guarded(F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception &e) {
        showException(e);
    } catch (...) {
        showException(QStringLiteral("Unknown exception"));
    }
}

// Binds a signal to a handler of receiver, run as guarded() runs it.
template <typename Receiver, typename Sender, typename Signal>
void bind(Sender *sender, Signal signal, Receiver *receiver, void (Receiver::*handler)())
{
    QObject::connect(sender, signal, receiver,
                     [receiver, handler] { guarded([receiver, handler] { (receiver->*handler)(); }); });
}

} // namespace norvane::platform
