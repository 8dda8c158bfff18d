#pragma once

#include "station/stationstate.h"

#include <QDialog>

namespace norvane::station {

// The receive window. It is shown modally by the main window; in automatic
// receive mode its closing closes the main window too, which ends the program.
class TEForm : public QDialog
{
    Q_OBJECT

public:
    TEForm(const StationState &state, QWidget *mainWindow);

private:
    const StationState &m_state;
    QWidget *m_mainWindow;
};

} // namespace norvane::station
