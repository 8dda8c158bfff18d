#include "keystate.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

#include <utility>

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
                m_leftDown = m_otherDown = false;
            break;
        }
        // Auto-repeat sends releases while the key is still held.
        if (event.type() == QEvent::KeyRelease && key.isAutoRepeat())
            break;
        const bool down = event.type() == QEvent::KeyPress;
        (sideOf(key) == Side::Left ? m_leftDown : m_otherDown) = down;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<const QInputEvent &>(event).modifiers() & Qt::ControlModifier) {
            ctrlClick();
            break;
        }
        m_leftDown = m_otherDown = false;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        if (!(static_cast<const QInputEvent &>(event).modifiers() & Qt::ControlModifier))
            m_leftDown = m_otherDown = false;
        break;
    default:
        break;
    }
}

void LeftCtrlKey::ctrlClick()
{
    if (m_leftDown || m_otherDown)
        return;
    // A Ctrl key went down while another program had the keyboard.
    const std::optional<bool> left = m_query ? m_query() : AskLeftCtrlKey();
    // Without an answer the modifier counts as the left key, the one the
    // operator is told to hold: the right one then gives the Word form
    // too, where the other choice would never give it.
    m_leftDown = left.value_or(true);
    m_otherDown = !m_leftDown;
}

void LeftCtrlKey::setQuery(Query query)
{
    m_query = std::move(query);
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
