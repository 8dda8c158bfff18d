#pragma once

#include "platform/serialport.h"
#include "station/portsetup.h"
#include "station/reception.h"
#include "station/stationstate.h"

#include <QDialog>

class QAction;
class QFileDialog;
class QMenuBar;
class QPushButton;
class QStatusBar;

namespace norvane::station {

class ModemPanel;
class RxEditor;

// The receive window. It is shown modally by the main window; in automatic
// receive mode its closing closes the main window too, which ends the
// program. Each showing empties the buffer and sets the port up from the
// machine loaded last; the reception (station/reception.h) fills the
// buffer, the operator edits and saves it or hands it to the editor program.
// The window closes only when its data is saved or the operator says so.
//
// The window lives for the whole program run: the buttons' states, the debug
// mark, the lamp panel's visibility, a stopped reception and the file last
// saved carry over from one showing to the next.
class TEForm : public QDialog, private ReceptionView
{
    Q_OBJECT

public:
    TEForm(StationState &state, QWidget *mainWindow, platform::TSerialPortNG &port);

    void FormShow();
    // The close question, then the port; false when the operator keeps the
    // window open.
    bool FormClose();
    void StartenClick();
    void StoppenClick();
    void SpeichernClick();
    void OstrimelClick();
    void EmpfangsbufferChange();
    void BeendenClick();
    void Beenden1Click();
    void Rckgngig1Click();
    void CutClick();
    void CopyClick();
    void PasteClick();
    void SelectAllClick();
    void Status1Click();

    const Reception &Rx() const { return m_reception; }

    static inline const QString CloseQuestion =
        QStringLiteral("NC-Daten wurden noch nicht gespeichert! - Trotzdem [Beenden]?");

    platform::TSerialPortNG &EP;
    QPushButton *const Starten;
    QPushButton *const Stoppen;
    QPushButton *const Speichern;
    QPushButton *const Ostrimel;
    QPushButton *const Beenden;
    RxEditor *const Empfangsbuffer;
    // The place of the serial-line lamps, hidden until "&Status" shows it.
    ModemPanel *const Modempanel;
    QStatusBar *const Status;
    QMenuBar *const Hauptmenue;
    QAction *const Speichernunter1;
    QAction *const Beenden1;
    QAction *const Rckgngig1;
    QAction *const Ausschneiden1;
    QAction *const Kopieren1;
    QAction *const Einfgen1;
    QAction *const Allesmarkieren1;
    // Checkable: choosing it toggles the mark, which the reception reads;
    // it needs no handler of its own.
    QAction *const Debugmodus;
    QAction *const Status1;
    QFileDialog *const SaveDialog;

    // Every way of closing the window comes here: the buttons, the menu,
    // the title bar.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetUpDesign();
    // Opens the port as the window's showing does and says how it went.
    PortOpening OpenPort();
    void SetButtonEnabled(RxButton button, bool enabled) override;
    void ShowStatus(const QString &text) override;
    void AppendLines(const QByteArray &text) override;
    void ClearBuffer() override;
    bool BufferHoldsLines() const override;
    bool DebugMode() const override;

    StationState &m_state;
    QWidget *m_mainWindow;
    ChannelSelection m_channel;
    Reception m_reception;
    QString m_lastSaved;
    int m_lastFilter = 0;
};

} // namespace norvane::station
