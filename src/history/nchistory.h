#pragma once

#include "history/historyfile.h"

#include <QWidget>

class QLabel;
class QStatusBar;

namespace norvane::platform {
class TAppExec;
}

namespace norvane::help {
class FlatButton;
}

namespace norvane::history {

class SendFileTarget;
class TStringAlignGrid;

// The history window "Historie": lists the family's history file, newest
// entry on top, filtered by type. It hands an NC entry to the send window or
// opens a geometry entry in the geometry program, removes duplicate entries
// and deletes one entry. It never adds an entry; the family's other programs
// do.
class THistoryform : public QWidget
{
    Q_OBJECT

public:
    // Loads the list and shows the window, non-modal and on top of the
    // others. The window frees itself when it closes, else it lives as long
    // as its owner. NC entries go to target, the geometry program is started
    // through launcher.
    THistoryform(QWidget *owner, SendFileTarget &target, platform::TAppExec &launcher);

    // Rebuilds the list from the file with the filter that is down.
    void LoadHistory();
    // Acts on the entry of the current row.
    void OpenDatei();

    void FormResize();
    void OeffnenClick();
    void HistorylistDblClick();
    void HistorylistSelectCell(int row);
    void BeendenClick();
    void AuswahlClick();
    void PurgeClick();
    void LoeschenClick();

    TStringAlignGrid *const Historylist;
    QWidget *const Panel5;
    help::FlatButton *const Oeffnen;
    help::FlatButton *const Schliessen;
    QLabel *const Label1;
    help::FlatButton *const ALLE;
    help::FlatButton *const NC;
    help::FlatButton *const GEO;
    help::FlatButton *const Loeschen;
    help::FlatButton *const Purge;
    QStatusBar *const StatusBar;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetUpDesign();
    void AddHistoryRow(const HistoryEntry &entry);
    HistoryFilter Filter() const;
    // The entry shown in a row; none for the header and the empty last row.
    const HistoryEntry *EntryOf(int row) const;
    void ShowStatus(int row);

    SendFileTarget &m_target;
    platform::TAppExec &m_launcher;
    HistoryFile m_history;
};

} // namespace norvane::history
