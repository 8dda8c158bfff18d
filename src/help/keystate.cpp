#include "keystate.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

namespace norvane::help {

namespace {

constexpr quint32 kControlLKeysym = 0xffe3;
constexpr quint32 kControlRKeysym = 0xffe4;
constexpr quint32 kControlLKeycode = 37;
constexpr quint32 kControlRKeycode = 105;

} // namespace

LeftCtrlKey &LeftCtrlKey::instance()
{
    static QPointer<LeftCtrlKey> tracker;
    if (!tracker) {
        tracker = new LeftCtrlKey(QCoreApplication::instance());
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(tracker);
    }
    return *tracker;
}

LeftCtrlKey::Side LeftCtrlKey::sideOf(const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Control)
        return Side::Unknown;
    switch (event.nativeVirtualKey()) {
    case kControlLKeysym:
        return Side::Left;
    case kControlRKeysym:
        return Side::Right;
    default:
        break;
    }
    switch (event.nativeScanCode()) {
    case kControlLKeycode:
        return Side::Left;
    case kControlRKeycode:
        return Side::Right;
    default:
        return Side::Unknown;
    }
}

void LeftCtrlKey::observe(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto &key = static_cast<const QKeyEvent &>(event);
        if (key.key() != Qt::Key_Control) {
            if (!(key.modifiers() & Qt::ControlModifier))
                m_down = false;
        } else if (sideOf(key) == Side::Left) {
            // Auto-repeat sends releases while the key is still held.
            if (event.type() == QEvent::KeyPress)
                m_down = true;
            else if (!key.isAutoRepeat())
                m_down = false;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (!(static_cast<const QInputEvent &>(event).modifiers() & Qt::ControlModifier))
            m_down = false;
        break;
    default:
        break;
    }
}

bool LeftCtrlKey::eventFilter(QObject *watched, QEvent *event)
{
    observe(*event);
    return QObject::eventFilter(watched, event);
}

bool IsKeyDown(int virtualKey)
{
    return virtualKey == VK_LCONTROL && LeftCtrlKey::instance().isDown();
}

} // namespace norvane::help
