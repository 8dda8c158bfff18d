#pragma once

#include "history/sendfiletarget.h"
#include "platform/appexec.h"
#include "platform/serialport.h"
#include "station/portsetup.h"
#include "station/sendloop.h"
#include "station/stationstate.h"

#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTimer;
class QToolButton;

namespace norvane::station {

class FileExplorer;
class ModemPanel;

// The send window: the operator picks an NC program in the send directory
// and sends it to the machine loaded last. It is shown modally by the main
// window; in automatic send mode its closing closes the main window too,
// which ends the program. Each showing sets its port up from the machine
// loaded last; closing closes it.
//
// Given a file of the editor program ("Editor.$$$" in the name), the window
// shows only its buttons and its status bar: the file is the one to send.
class TSForm : public QDialog, private SendView, public history::SendFileTarget
{
    Q_OBJECT

public:
    // The launcher starts the programs that the transfer history opens.
    TSForm(const StationState &state, QWidget *mainWindow, platform::TSerialPortNG &port,
           platform::TAppExec &launcher);

    void FormShow();
    void FormClose();
    void FormResize();
    void DateiListe_Fuellen();
    void SendedateiChange();
    void MFileExplorerClick();
    void MFileExplorerChange();
    void HochClick();
    void BeendenClick();
    void StartenClick();
    void StoppenClick();
    void AutoStartTimerTimer();
    void Historie1Click();
    void Status1Click();

    // The program ends: a running send ends as broken off, for reason, once
    // its line under way has left.
    void BreakOffSend(const QString &reason) { m_loop.BreakOff(reason); }
    bool Sending() const { return m_loop.Running(); }

    void SetSendFile(const QString &path) override;
    void SetSendFolder(const QString &folder) override;

    // The folder the window lists and cleans up after the editor program;
    // set at every showing.
    QString SendDir() const { return m_sendDir; }
    // The file-system path of the file the field names; empty when the text
    // can name no file.
    QString SendFile() const;

    platform::TSerialPortNG &SP;
    QMenuBar *const MainMenu1;
    QAction *const Historie1;
    QAction *const Status1;
    QPushButton *const Starten;
    QPushButton *const Stoppen;
    QPushButton *const Beenden;
    QWidget *const PanelDatei;
    QLabel *const Sendelabel;
    QLineEdit *const Sendedatei;
    QFrame *const Bevel1;
    QToolButton *const Hoch;
    QToolButton *const History1;
    FileExplorer *const MFileExplorer;
    ModemPanel *const Modempanel;
    QStatusBar *const Status;
    QTimer *const AutoStartTimer;

public slots:
    // A close request while a send runs waits for the send's end.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void SetUpDesign();
    void SetColumnWidths();
    void ShowSending(bool sending) override;
    void ShowStatus(const QString &text) override;
    void ShowWriting() override;
    void SendEnded();

    const StationState &m_state;
    QWidget *m_mainWindow;
    platform::TAppExec &m_launcher;
    ChannelSelection m_channel;
    SendLoop m_loop;
    QString m_sendDir;
    // The real path of the entry last taken from the file list, while the
    // field still shows it as the list put it there.
    QString m_listedPath;
    bool m_closePending = false;
    // The line counter of a running send changes hundreds of times a second;
    // it is painted at most four times a second, the latest count last:
    // laying out and painting the text costs more than sending the lines.
    QTimer m_counterPause;
    QString m_pendingCounter;
};

} // namespace norvane::station
