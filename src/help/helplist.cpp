#include "helplist.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace norvane::help {

namespace {

constexpr int kEntryHeight = 16;

// Every entry is filled with the list's background, or the highlight when it
// is selected, and its text drawn from the entry's top-left corner without
// an inset: red for a title that starts with "-", selected or not; else the
// highlight's text colour when selected, else the button-text colour.
class HelpEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        const QColor fill = palette.color(selected ? QPalette::Highlight : QPalette::Base);
        const QString text = index.data(Qt::DisplayRole).toString();
        QColor ink = palette.color(selected ? QPalette::HighlightedText : QPalette::ButtonText);
        if (text.startsWith(QLatin1Char('-')))
            ink = QColor(255, 0, 0);

        painter->save();
        painter->setClipRect(option.rect);
        painter->fillRect(option.rect, fill);
        painter->setFont(option.font);
        painter->setPen(ink);
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        painter->restore();

        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = fill;
            const QWidget *widget = option.widget;
            QStyle *style = widget ? widget->style() : nullptr;
            if (style)
                style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(1, kEntryHeight);
    }
};

} // namespace

THelpList::THelpList(QWidget *parent)
    : QListWidget(parent)
{
    setItemDelegate(new HelpEntryDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    viewport()->setCursor(Qt::PointingHandCursor);
}

void THelpList::mouseDoubleClickEvent(QMouseEvent *event)
{
    QListWidget::mouseDoubleClickEvent(event);
    emit DblClick();
}

void THelpList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit KeyPress(QChar(13));
        event->accept();
        return;
    }
    // Getting the keyboard made the first entry current without selecting
    // it; Down would move past it.
    if (event->key() == Qt::Key_Down && !(event->modifiers() & ~Qt::KeypadModifier) && selectedItems().isEmpty()
        && currentRow() >= 0) {
        setCurrentRow(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

QItemSelectionModel::SelectionFlags THelpList::selectionCommand(const QModelIndex &index,
                                                                const QEvent *event) const
{
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (command & QItemSelectionModel::Deselect)
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

} // namespace norvane::help
