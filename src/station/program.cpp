#include "program.h"

#include "platform/dialogs.h"
#include "platform/qtserialport.h"
#include "station/empfang.h"
#include "station/main.h"
#include "station/onlyonce.h"
#include "station/senden.h"

#include <QApplication>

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

} // namespace norvane::station
