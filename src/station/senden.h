#pragma once

#include "platform/serialport.h"
#include "station/portsetup.h"
#include "station/stationstate.h"

#include <QDialog>

class QStatusBar;

namespace norvane::station {

// The send window. It is shown modally by the main window; in automatic send
// mode its closing closes the main window too, which ends the program. Each
// showing sets its port up from the machine loaded last; closing closes it.
class TSForm : public QDialog
{
    Q_OBJECT

public:
    TSForm(const StationState &state, QWidget *mainWindow, platform::TSerialPortNG &port);

    void FormShow();
    void FormClose();

    platform::TSerialPortNG &SP;
    QStatusBar *const Status;

protected:
    void showEvent(QShowEvent *event) override;

private:
    const StationState &m_state;
    QWidget *m_mainWindow;
    ChannelSelection m_channel;
};

} // namespace norvane::station
