#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <type_traits>

namespace norvane::test {

// Calls onShown with the next modal window of the given class as soon as it
// is shown. The modal window runs its own event loop, so the test cannot wait
// for it in place; a polling timer reaches it from inside that loop instead.
// The class tells a dialog from a modal window that opened it.
template<typename Window = QWidget>
void whenModalShown(std::type_identity_t<std::function<void(Window *)>> onShown)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, onShown = std::move(onShown)] {
        auto *modal = qobject_cast<Window *>(QApplication::activeModalWidget());
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        onShown(modal);
    });
    poll->start();
}

} // namespace norvane::test
