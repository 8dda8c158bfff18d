#pragma once

#include "station/stationstate.h"

#include <QDialog>

namespace norvane::station {

// The send window. It is shown modally by the main window; in automatic send
// mode its closing closes the main window too, which ends the program.
class TSForm : public QDialog
{
    Q_OBJECT

public:
    TSForm(const StationState &state, QWidget *mainWindow);

private:
    const StationState &m_state;
    QWidget *m_mainWindow;
};

} // namespace norvane::station
