#pragma once

#include <QListWidget>

namespace norvane::help {

// The list of help titles: one entry of 16 pixels per title, drawn by the
// help window's own rules (see HelpEntryDelegate in the source). A click
// selects; a double click anywhere in the list and Enter go to the window,
// which opens the selected entry's document.
class THelpList : public QListWidget
{
    Q_OBJECT

public:
    explicit THelpList(QWidget *parent);

signals:
    void DblClick();
    // Enter and Return, as the character 13.
    void KeyPress(QChar key);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A single-selection list box has no way to take back its selection;
    // Qt's Ctrl+click would, and the Word form is asked for with the Ctrl
    // key held, so a click always selects.
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                          const QEvent *event) const override;
};

} // namespace norvane::help
