#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;

namespace norvane::help {

// The virtual-key code of the left Ctrl key, the only key asked about.
inline constexpr int VK_LCONTROL = 162;

// Whether the left Ctrl key is down. Qt's modifiers do not tell the left
// Ctrl key from the right one, so this follows the key's own press and
// release events by their native codes, on every window of the application.
// An input event without the Ctrl modifier puts it back up: the release may
// have happened while another program had the keyboard. A press made while
// another program had the keyboard is never seen: a click that comes with
// the Ctrl modifier and no press of a Ctrl key asks the window system.
class LeftCtrlKey : public QObject
{
    Q_OBJECT

public:
    enum class Side { Unknown, Left, Right };
    // What the window system says of the left Ctrl key: down or not, or
    // nothing when it cannot be asked.
    using Query = std::function<std::optional<bool>()>;

    // The application's tracker; it starts watching on first use.
    static LeftCtrlKey &instance();

    bool isDown() const { return m_leftDown; }

    // Takes what an input event tells about the key.
    void observe(const QEvent &event);

    // Which Ctrl key a Control key event comes from: X11 and Wayland give
    // the keysym (Control_L 0xffe3, Control_R 0xffe4) as the native virtual
    // key and the keycode (37, 105) as the native scan code.
    static Side sideOf(const QKeyEvent &event);

    // Who answers when the window system is asked; an empty one restores
    // AskLeftCtrlKey.
    void setQuery(Query query);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit LeftCtrlKey(QObject *parent)
        : QObject(parent)
    {
    }

    void ctrlClick();

    bool m_leftDown = false;
    // The right Ctrl key, or one whose side is unknown.
    bool m_otherDown = false;
    Query m_query;
};

// True when the key is down, as far as the program knows; only VK_LCONTROL
// is followed.
bool IsKeyDown(int virtualKey);

// The left Ctrl key's state as the window system has it now. Only X11 can
// be asked; elsewhere (Wayland, the offscreen platform) there is no answer.
std::optional<bool> AskLeftCtrlKey();

} // namespace norvane::help
