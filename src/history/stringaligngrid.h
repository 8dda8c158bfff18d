#pragma once

#include <QTableWidget>

namespace norvane::history {

// A string grid with one fixed header row and a colour per row, counted the
// way the history window counts: row 0 is the header, rows 1 and on hold
// cells. Every cell exists, so a row's colour shows in all its cells and
// moves with the row when rows are inserted or removed. The operator selects
// whole rows, may resize columns and edits nothing.
class TStringAlignGrid : public QTableWidget
{
    Q_OBJECT

public:
    TStringAlignGrid(int columns, QWidget *parent);

    // The rows including the header row.
    int RowCount() const { return rowCount() + 1; }
    void SetRowCount(int count);

    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString &text);

    // Row 0 is the header; the first cell row is 1. Every cell row gets empty
    // cells without a colour of their own.
    void InsertRow(int row);
    void RemoveRow(int row);
    void SetRowBrush(int row, const QBrush &brush);
    QBrush RowBrush(int row) const;

    // The current row, 0 while there is none.
    int Row() const { return currentRow() + 1; }
    void SetRow(int row);

    // Column widths below 0 count as 0.
    void SetColWidth(int column, int width);

signals:
    // The current row changes to row.
    void SelectCell(int row);
    // A double click anywhere on the grid.
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void fillRow(int row);
};

} // namespace norvane::history
