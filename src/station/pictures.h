#pragma once

#include <QIcon>
#include <QPixmap>

namespace norvane::station::pictures {

// The program draws its own pictures, so they stay sharp on any screen scale
// and need no files next to the program.
QIcon machine();     // the machine in the machine list
QIcon receive();     // "&Empfang", with its greyed picture for the disabled button
QIcon send();        // "&Senden", likewise
QIcon quit();        // "&Beenden"
QPixmap banner();    // the picture at the right end of the main window's top bar

} // namespace norvane::station::pictures
