#include "windowkit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <QWidget>

namespace norvane::platform {

void centerOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), window->size());
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void useFormFont(QWidget *window)
{
    QFont formFont = window->font();
    formFont.setPixelSize(11);
    window->setFont(formFont);
}

// Qt sends the restore's show event as a spontaneous one, from the window
// system; the program's own show() and exec() send theirs directly.
bool isNewShowing(const QShowEvent *event)
{
    return !event->spontaneous();
}

void closePopupsOf(QWidget *window)
{
    const auto opensFrom = [window](const QWidget *popup) {
        for (const QWidget *w = popup; w; w = w->parentWidget()) {
            if (w == window)
                return true;
        }
        return false;
    };
    // A submenu is a pop-up of its own, above its menu.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!opensFrom(popup) || !popup->close())
            return;
    }
}

QPixmap canvas(int width, int height)
{
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(width, height) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon drawnIcon(int size, const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap = canvas(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    p.end();
    return QIcon(pixmap);
}

} // namespace norvane::platform
