#include "program.h"

#include "platform/dialogs.h"
#include "platform/endsignals.h"
#include "platform/messageboxes.h"
#include "platform/qtserialport.h"
#include "platform/qttexts.h"
#include "station/empfang.h"
#include "station/main.h"
#include "station/onlyonce.h"
#include "station/senden.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace norvane::station {

namespace {

// Runs the events while a broken-off send lets its line under way leave
// whole, for as long as the line moves: a machine that holds it for a
// second, or a line that is not out after ten, is given up, so that the end
// of the program never waits for ever. False when the line was given up.
bool letTheLineLeave(const TSForm &form, const platform::TSerialPortNG &port)
{
    QElapsedTimer total;
    QElapsedTimer still;
    total.start();
    still.start();
    quint64 count = port.TxCount();
    QEventLoop wait;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &wait, [&] {
        if (port.TxCount() != count) {
            count = port.TxCount();
            still.restart();
        }
        if (!form.Sending() || still.elapsed() >= 1000 || total.elapsed() >= 10000)
            wait.quit();
    });
    look.start(20);
    if (form.Sending())
        wait.exec();
    return !form.Sending();
}

} // namespace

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

    // A logout, a shutdown or kill ends the program as "Beenden" would, the
    // ports closed and their lock files gone, without waiting for anyone:
    // the operator may be gone already, so the end tells standard error, not
    // a box. A send under way is broken off after its line under way;
    // unsaved received lines are lost and said to be.
    platform::EndSignals endSignals;
    int exitCode = 0;
    QObject::connect(&endSignals, &platform::EndSignals::Received, &app, [&](int signal) {
        if (exitCode != 0)
            return;
        exitCode = 128 + signal;
        const QString reason
            = QStringLiteral("Norvane wird beendet (%1).").arg(platform::EndSignals::Name(signal));
        qWarning().noquote() << reason;
        platform::setDialogSink(nullptr);
        SForm.BreakOffSend(reason);
        if (!letTheLineLeave(SForm, SP)) {
            qWarning().noquote() << SendLoop::BrokenOffText + QLatin1Char('\n') + reason + QLatin1Char('\n')
                    + SendLoop::LineGivenUpText;
        }
        if (EForm.isVisible() && !EForm.Rx().RxSaved())
            qWarning().noquote() << QStringLiteral("Die empfangenen NC-Daten wurden nicht gespeichert.");
        platform::guarded([&] {
            SP.SetActive(false);
            EP.SetActive(false);
        });
        // Every event loop ends, those of open dialogs too.
        QCoreApplication::exit(exitCode);
    });

    Uebertragung.show();
    app.exec();
    return exitCode;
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
