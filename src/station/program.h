#pragma once

#include <QStringList>

class QApplication;

namespace norvane::station {

// The program on an application object that exists already: the single-
// instance guard, the title, the main window and the two transfer windows,
// the message loop, and the tear-down. Returns the exit code: 0, or 128 +
// the signal's number when SIGTERM, SIGHUP or SIGINT ended the program.
int RunNorvane(QApplication &app, const QStringList &arguments);

// What main() does on its application object before RunNorvane: Qt's own
// texts in German, the program directory made absolute, message boxes as
// the way messages reach the operator. Returns the exit code.
int StartNorvane(QApplication &app, const QStringList &arguments);

} // namespace norvane::station
