#pragma once

#include <QIcon>

namespace norvane::history::pictures {

// The 16 x 16 pictures of the history window's buttons, drawn by the program
// like those of the other windows. "Schließen" uses the help window's door.
QIcon open();    // "Öffnen": an open folder
QIcon all();     // "ALLE": a stack of sheets
QIcon nc();      // "NC/DNC": a program sheet with its lines
QIcon geo();     // "GEO": a contour of a line and an arc
QIcon remove();  // "Löschen": a red cross
QIcon purge();   // "Aufräumen": a broom

} // namespace norvane::history::pictures
