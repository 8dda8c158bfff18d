#include "altkeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <utility>

namespace norvane::platform {

namespace {

// The bit of the X11 state that AltGr (ISO_Level3_Shift, on Mod5) sets.
constexpr quint32 kX11Level3Mask = 0x80;

bool typesCharacter(const QKeyEvent &event)
{
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// The character of a caption's mnemonic, the one after a single "&", in
// capitals; none when the caption has no mnemonic.
QChar mnemonicOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return caption.at(i + 1).toUpper();
        ++i;
    }
    return {};
}

// The character key of an event in capitals, as mnemonics compare: Qt's
// codes of character keys are those of the capital letters, the German
// umlauts included.
QChar keyCharacter(const QKeyEvent &event)
{
    const int key = event.key();
    if (key <= 0x20 || key > 0xffff)
        return {};
    return QChar(char16_t(key)).toUpper();
}

QAbstractButton *buttonWithMnemonic(QWidget *window, QChar character)
{
    // Buttons of windows that this one owns (its dialogs) are not its own.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->window() == window && button->isVisible() && button->isEnabled()
            && mnemonicOf(button->text()) == character)
            return button;
    }
    return nullptr;
}

bool takesText(const QObject *receiver)
{
    const auto *widget = qobject_cast<const QWidget *>(receiver);
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

// Qt first offers a key to the focus widget as a shortcut override, then to
// its shortcuts (mnemonics among them), then as a key press to the focus
// widget. The rule answers the override: a button that it clicks has the
// key, and the key press that Qt then delivers is spent.
class WindowsAltKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride)
            return shortcutOverride(watched, *static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::KeyPress)
            return keyPress(watched, *static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    bool shortcutOverride(QObject *watched, QKeyEvent &key)
    {
        if (!isAltCharacter(key))
            return false;
        // A held key does its thing once: the first press may have moved the
        // focus into a field, or disabled the button it clicked.
        if (!key.isAutoRepeat()) {
            auto *widget = qobject_cast<QWidget *>(watched);
            QWidget *window = widget ? widget->window() : QApplication::activeWindow();
            const QChar character = keyCharacter(key);
            QAbstractButton *button = window && !character.isNull() ? buttonWithMnemonic(window, character) : nullptr;
            if (!button)
                return false;
            // As Qt clicks a button for its mnemonic: pressed for a moment,
            // then clicked outside this key's delivery.
            button->animateClick();
        }
        m_spentKey = key.key();
        key.accept();
        return true;
    }

    bool keyPress(QObject *watched, const QKeyEvent &key)
    {
        if (!isAltCharacter(key))
            return false;
        if (std::exchange(m_spentKey, 0) == key.key())
            return true;
        return takesText(watched);
    }

    int m_spentKey = 0;
};

} // namespace

AltUse altUse(const QKeyEvent &event, bool x11State)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::GroupSwitchModifier)
        return AltUse::AltGr;
    if (!(modifiers & Qt::AltModifier))
        return AltUse::None;
    if (modifiers & Qt::ControlModifier)
        return typesCharacter(event) ? AltUse::AltGr : AltUse::None;
    if (x11State && (event.nativeModifiers() & kX11Level3Mask) && typesCharacter(event))
        return AltUse::AltGr;
    return AltUse::Alt;
}

AltUse altUse(const QKeyEvent &event)
{
    return altUse(event, QGuiApplication::platformName() == QLatin1String("xcb"));
}

bool isAltCharacter(const QKeyEvent &event)
{
    return altUse(event) == AltUse::Alt && typesCharacter(event);
}

void useWindowsAltKeys()
{
    static QPointer<WindowsAltKeys> rule;
    if (rule || !QCoreApplication::instance())
        return;
    rule = new WindowsAltKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(rule);
}

} // namespace norvane::platform
