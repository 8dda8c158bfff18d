#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>

class QPainter;
class QWidget;

namespace norvane::platform {

// Places a window in the middle of the screen's work area, as the family's
// windows open.
void centerOnScreen(QWidget *window);

// The family's form font, 11 pixels high (8 points at 96 dpi): the windows'
// captions and button widths are measured for it.
void useFormFont(QWidget *window);

// A transparent pixmap of width x height logical pixels, drawn at the
// screen's scale so that the program's own pictures stay crisp.
QPixmap canvas(int width, int height);

// A square icon of size logical pixels, painted antialiased by paint.
QIcon drawnIcon(int size, const std::function<void(QPainter &)> &paint);

} // namespace norvane::platform
