#pragma once

#include <QIcon>

namespace norvane::help::pictures {

// The 16 x 16 pictures of the help and product windows' buttons, drawn by
// the program like the main window's.
QIcon close();  // "Schließen": a door with an arrow going out
QIcon web();    // the web address: a globe
QIcon mail();   // the mail address: an envelope

} // namespace norvane::help::pictures
