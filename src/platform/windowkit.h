#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;
class QShowEvent;
class QWidget;

namespace norvane::platform {

// Places a window in the middle of the screen's work area, as the family's
// windows open.
void centerOnScreen(QWidget *window);

// The family's form font, 11 pixels high (8 points at 96 dpi): the windows'
// captions and button widths are measured for it.
void useFormFont(QWidget *window);

// Whether a show event is a showing of the window by the program. The window
// system giving back a minimised window reaches Qt as a show event too; a
// window that ran its show steps again then would open its port anew, reset
// what it holds or start a second transfer.
bool isNewShowing(const QShowEvent *event);

// Closes the menus that window has open. The window manager may close or
// minimise a window while one of its menus is open; the menu would stay
// drawn over the windows beneath and keep the pointer.
void closePopupsOf(QWidget *window);

// A transparent pixmap of width x height logical pixels, drawn at the
// screen's scale so that the program's own pictures stay crisp.
QPixmap canvas(int width, int height);

// A square icon of size logical pixels, painted antialiased by paint.
QIcon drawnIcon(int size, const std::function<void(QPainter &)> &paint);

} // namespace norvane::platform
