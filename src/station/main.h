#pragma once

#include "config/ncmachine_io.h"
#include "platform/appexec.h"
#include "station/machineloader.h"
#include "station/stationstate.h"

#include <QIcon>
#include <QMainWindow>

class QAction;
class QLabel;
class QListWidget;
class QMenuBar;
class QPushButton;
class QStatusBar;

namespace norvane::station {

class TEForm;
class TSForm;

// The main window: lists the machines, loads the chosen one, and opens the
// transfer windows, the settings program, the help and the product
// information. It sets up the station's start-up state when it is created.
class TUebertragung : public QMainWindow, private MachineView
{
    Q_OBJECT

public:
    TUebertragung(StationState &state, const QStringList &arguments, QWidget *parent = nullptr);

    // The transfer windows are created after the main window.
    void SetTransferWindows(TEForm *eForm, TSForm *sForm);

    // False when the profile did not open.
    bool LoadMachine(const QString &Name);
    // Adds an item for each entry of the machine directory. The window's
    // creation calls it once; the list is never cleared.
    void FillMachineList();

    void FormShow();
    void MaschinenlisteSelectItem();
    void EmpfangClick();
    void SendenClick();
    void EinstellungClick();
    void Info1Click();
    void Hilfe1Click();
    void BeendenClick();

    // The program launcher, shared with the windows that start programs.
    platform::TAppExec AppExec;

    QPushButton *const Empfang;
    QPushButton *const Senden;
    QPushButton *const BitBtn1;
    QLabel *const MName;
    QListWidget *const Maschinenliste;
    QStatusBar *const StatusBar1;
    QMenuBar *const MainMenu1;
    QAction *const Beenden;
    QAction *const Einstellung;
    QAction *const Info1;
    QAction *const Hilfe1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetUpDesign();
    void FormCreate(const QStringList &arguments);
    void AddMachineItem(const QString &name);
    void ShowMachineName(const QString &name) override;
    void EnableTransfers(bool enabled) override;

    StationState &m_state;
    // The program's one profile reader.
    config::ProfileReader m_profile;
    QIcon m_machineIcon;
    TEForm *m_eForm = nullptr;
    TSForm *m_sForm = nullptr;
    bool m_shownBefore = false;
};

} // namespace norvane::station
