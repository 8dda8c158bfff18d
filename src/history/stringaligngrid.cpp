/*
 * Maps the history window's row numbers onto a QTableWidget whose horizontal header plays row 0,
 * so every public method shifts by one before calling Qt: cell row r is Qt row r-1. SetRowCount,
 * InsertRow and fillRow keep each cell row filled with items, which lets SetRowBrush and RowBrush
 * keep a row's colour in its items. Qt's currentCellChanged becomes SelectCell with the same
 * shift, and double clicks become DblClick.
 */
#include "stringaligngrid.h"

#include <QHeaderView>

#include <algorithm>

namespace norvane::history {

TStringAlignGrid::TStringAlignGrid(int columns, QWidget *parent)
    : QTableWidget(0, columns, parent)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    // A cell too narrow for its text cuts it off, as string grids do.
    setTextElideMode(Qt::ElideNone);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setStretchLastSection(false);

    // Only row changes are reported, so moving along one row emits nothing; when no cell is
    // current Qt reports row -1, which arrives as 0.
    connect(this, &QTableWidget::currentCellChanged, this,
            [this](int currentRow, int, int previousRow, int) {
                if (currentRow != previousRow)
                    emit SelectCell(currentRow + 1);
            });
}

void TStringAlignGrid::SetRowCount(int count)
{
    const int old = rowCount();
    // The count includes the header: SetRowCount(5) leaves 4 cell rows, and any count of 1 or less
    // leaves none. Only rows beyond the old count are filled, so existing rows keep their texts
    // and colours.
    setRowCount(std::max(0, count - 1));
    for (int row = old; row < rowCount(); ++row)
        fillRow(row);
}

QString TStringAlignGrid::Cells(int column, int row) const
{
    // A header or cell that was never set reads as an empty string.
    const QTableWidgetItem *cell = row == 0 ? horizontalHeaderItem(column) : item(row - 1, column);
    return cell ? cell->text() : QString();
}

void TStringAlignGrid::SetCells(int column, int row, const QString &text)
{
    if (row == 0) {
        setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    // Row 0 replaces the header item; a cell without an item is left as it is.
    if (QTableWidgetItem *cell = item(row - 1, column))
        cell->setText(text);
}

void TStringAlignGrid::InsertRow(int row)
{
    // Inserting at RowCount() appends. With 3 cell rows RowCount() is 4, so InsertRow(4) adds Qt
    // row 3; row 0 and rows past that do nothing.
    if (row < 1 || row > RowCount())
        return;
    insertRow(row - 1);
    fillRow(row - 1);
}

void TStringAlignGrid::RemoveRow(int row)
{
    // Row 0, the header, is never removed.
    if (row >= 1 && row < RowCount())
        removeRow(row - 1);
}

void TStringAlignGrid::SetRowBrush(int row, const QBrush &brush)
{
    for (int column = 0; column < columnCount(); ++column) {
        // Row 0 becomes Qt row -1, where item() finds nothing, so the header takes no colour.
        if (QTableWidgetItem *cell = item(row - 1, column))
            cell->setBackground(brush);
    }
}

QBrush TStringAlignGrid::RowBrush(int row) const
{
    const QTableWidgetItem *cell = item(row - 1, 0);
    return cell ? cell->background() : QBrush();
}

void TStringAlignGrid::SetRow(int row)
{
    // Keeps the current column; while none is current (-1), column 0 is used.
    if (row >= 1 && row < RowCount())
        setCurrentCell(row - 1, std::max(0, currentColumn()));
}

void TStringAlignGrid::SetColWidth(int column, int width)
{
    setColumnWidth(column, std::max(0, width));
}

void TStringAlignGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt's own handling runs first; DblClick follows every double click, whether it lands on a
    // cell or not.
    QTableWidget::mouseDoubleClickEvent(event);
    emit DblClick();
}

void TStringAlignGrid::fillRow(int row)
{
    for (int column = 0; column < columnCount(); ++column) {
        // Only missing cells get a new item, so a row that already has items keeps its text and
        // colour.
        if (!item(row, column))
            setItem(row, column, new QTableWidgetItem);
    }
}

} // namespace norvane::history
