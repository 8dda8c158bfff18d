#include "platform/messageboxes.h"
#include "station/program.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    // The program speaks German, so Qt's own dialogs (saving a received
    // program, the buttons of its message boxes) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);

    // The program directory must not move when the file list changes the
    // current directory later on.
    const QString programDir = qEnvironmentVariable("NORVANE_DIR");
    if (!programDir.isEmpty())
        qputenv("NORVANE_DIR", QFileInfo(programDir).absoluteFilePath().toLocal8Bit());

    norvane::platform::MessageBoxes boxes;
    norvane::platform::setDialogSink(&boxes);
    return norvane::station::RunNorvane(app, app.arguments().mid(1));
}
