#include "windowsnamefilter.h"

#include "platform/paths.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

#include <algorithm>
#include <utility>

namespace norvane::platform {

WindowsNameFilter::WindowsNameFilter(QFileDialog &dialog)
    : QSortFilterProxyModel(&dialog)
    , m_dialog(dialog)
{
    m_dialog.setOption(QFileDialog::DontUseNativeDialog);
    m_dialog.setProxyModel(this);
    // The dialog applies its filters when they are set or chosen in code,
    // which all happens before it is shown, and when the operator chooses
    // one.
    m_dialog.installEventFilter(this);
    connect(&m_dialog, &QFileDialog::filterSelected, this, [this] {
        // The dialog has just put the chosen filter's extension into the name.
        if (QLineEdit *name = nameField(); name && name->text().contains(u'*'))
            name->setText(m_nameBefore);
        followDialog();
    });
    if (QLineEdit *name = nameField())
        connect(name, &QLineEdit::textChanged, this, [this](const QString &text) {
            m_nameBefore = std::exchange(m_name, text);
        });
}

QLineEdit *WindowsNameFilter::nameField() const
{
    return m_dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

void WindowsNameFilter::followDialog()
{
    m_patterns = filterPatterns(m_dialog.selectedNameFilter());
    if (auto *files = qobject_cast<QFileSystemModel *>(sourceModel()))
        files->setNameFilters({});
    invalidateFilter();
}

bool WindowsNameFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_dialog && event->type() == QEvent::Show)
        followDialog();
    return QSortFilterProxyModel::eventFilter(watched, event);
}

void WindowsNameFilter::sort(int column, Qt::SortOrder order)
{
    if (sourceModel())
        sourceModel()->sort(column, order);
}

bool WindowsNameFilter::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!files || m_patterns.isEmpty())
        return true;
    const QModelIndex entry = files->index(sourceRow, 0, sourceParent);
    if (files->isDir(entry))
        return true;
    const QString name = files->fileName(entry);
    return std::any_of(m_patterns.cbegin(), m_patterns.cend(),
                       [&name](const QString &pattern) { return matchesFilePattern(name, pattern); });
}

} // namespace norvane::platform
