#pragma once

class QKeyEvent;

namespace norvane::platform {

// What the Alt key does in a key event.
enum class AltUse {
    None,   // no Alt, or Ctrl+Alt as a command that types nothing
    Alt,    // Alt as Windows reads it: for mnemonics and menus
    AltGr,  // AltGr, or Ctrl+Alt standing for it: types its character
};

// X11 reports AltGr as a key of its own (GroupSwitch, or the level-3 bit of
// the native state, Mod5) and types the character; set-ups that come from
// Windows report it as Ctrl+Alt with the character as the event's text.
AltUse altUse(const QKeyEvent &event);
// The same, told whether the event's native modifiers are an X11 state.
AltUse altUse(const QKeyEvent &event, bool x11State);

// Alt with a character key (Alt+P, Alt+7): Windows gives such a key to the
// window's mnemonics and menus, and no text field ever types it.
bool isAltCharacter(const QKeyEvent &event);

// Alt+character as an operator of the Windows program expects it, for every
// window of the application; installed on first call, later calls do
// nothing. One press does one thing: an enabled, visible button of the
// window whose mnemonic has the character is clicked; when no button has
// it, the menu-bar item or other mnemonic with it takes it as Qt gives it;
// a text field never types it. Qt on its own treats a letter that a button
// and a menu-bar item share as ambiguous and only moves the focus.
void useWindowsAltKeys();

} // namespace norvane::platform
