#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace norvane::test {

// Calls onShown with the next modal window as soon as it is shown. The modal
// window runs its own event loop, so the test cannot wait for it in place;
// a polling timer reaches it from inside that loop instead.
inline void whenModalShown(std::function<void(QWidget *)> onShown)
{
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, onShown = std::move(onShown)] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        onShown(modal);
    });
    poll->start();
}

} // namespace norvane::test
