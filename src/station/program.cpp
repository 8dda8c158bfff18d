#include "program.h"

#include "platform/dialogs.h"
#include "platform/messageboxes.h"
#include "platform/qtserialport.h"
#include "platform/qttexts.h"
#include "station/empfang.h"
#include "station/main.h"
#include "station/onlyonce.h"
#include "station/senden.h"

#include <QApplication>
#include <QFileInfo>

namespace norvane::station {

int RunNorvane(QApplication &app, const QStringList &arguments)
{
    // The guard comes before the title and before any window; it is the last
    // thing released, after the windows are gone.
    const OnlyOnce guard;
    if (guard.AlreadyRunning())
        return 0;

    platform::setApplicationTitle(QStringLiteral("Norvane"));

    StationState state;
    TUebertragung Uebertragung(state, arguments);
    // Each transfer window has its own port; the two are never open at once.
    platform::QtSerialPortNG EP;
    platform::QtSerialPortNG SP;
    TEForm EForm(state, &Uebertragung, EP);
    TSForm SForm(state, &Uebertragung, SP, Uebertragung.AppExec);
    Uebertragung.SetTransferWindows(&EForm, &SForm);

    Uebertragung.show();
    app.exec();
    return 0;
}

int StartNorvane(QApplication &app, const QStringList &arguments)
{
    // The program speaks German, so Qt's own dialogs (saving a received
    // program, the buttons of its message boxes) and the serial port's
    // reasons do too.
    const platform::QtGermanTexts qtTexts;

    // The program directory must not move when the file list changes the
    // current directory later on.
    const QString programDir = qEnvironmentVariable("NORVANE_DIR");
    if (!programDir.isEmpty())
        qputenv("NORVANE_DIR", QFileInfo(programDir).absoluteFilePath().toLocal8Bit());

    platform::MessageBoxes boxes;
    platform::setDialogSink(&boxes);
    return RunNorvane(app, arguments);
}

} // namespace norvane::station
