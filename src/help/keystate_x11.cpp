/*
 * Asks the X server for the left Ctrl key's state. There is no answer when Qt has no xcb support
 * or the application has no X11 display.
 */
#include "keystate.h"

#include <QGuiApplication>

// Last: Xlib's macros (None, Status, KeyPress ...) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace norvane::help {

std::optional<bool> AskLeftCtrlKey()
{
#if QT_CONFIG(xcb)
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    const KeyCode code = XKeysymToKeycode(display, XK_Control_L);
    // A keycode of 0 means no key on this display carries the Control_L keysym.
    if (code == 0)
        return std::nullopt;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    // XQueryKeymap sets one bit per keycode across the 32 bytes; keycode 37 is bit 5 of byte 4.
    return (keys[code / 8] & (1 << (code % 8))) != 0;
#else
    return std::nullopt;
#endif
}

} // namespace norvane::help
