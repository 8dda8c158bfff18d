/*
 * Entry point: stops with a message on standard error when no display can be used, creates the
 * QApplication while a DisplayStartGuard exists, and passes the arguments after the program name
 * to StartNorvane.
 */
#include "platform/displaycheck.h"
#include "station/program.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    if (const QString missing = norvane::platform::MissingDisplayText(argc, argv); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", missing.toLocal8Bit().constData());
        return 1;
    }
    auto guard = std::make_unique<norvane::platform::DisplayStartGuard>();
    QApplication app(argc, argv);
    guard.reset();
    return norvane::station::StartNorvane(app, app.arguments().mid(1));
}
