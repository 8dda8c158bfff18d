#include "station/program.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return norvane::station::StartNorvane(app, app.arguments().mid(1));
}
