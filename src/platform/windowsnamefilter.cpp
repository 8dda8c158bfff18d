#include "windowsnamefilter.h"

#include "platform/paths.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>

#include <algorithm>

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
    // The dialog's own answer to a choice in its list of filters would
    // change the name before anything else heard of the choice.
    if (auto *choices = m_dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        disconnect(choices, &QComboBox::activated, &m_dialog, nullptr);
        connect(choices, &QComboBox::activated, this, [this](int index) {
            keepingName([this, index] { m_dialog.selectNameFilter(m_dialog.nameFilters().value(index)); });
        });
    }
}

void WindowsNameFilter::setNameFilters(const QStringList &filters, const QString &chosen)
{
    keepingName([&] {
        m_dialog.setNameFilters(filters);
        m_dialog.selectNameFilter(chosen);
    });
}

void WindowsNameFilter::keepingName(const std::function<void()> &change)
{
    // The dialog leaves a name without an extension alone. While it takes
    // the filters, the name is away, unheard: the dialog would answer a new
    // name by choosing a file of that name in its list, and a file chosen
    // there makes its name the name.
    QLineEdit *name = nameField();
    const QSignalBlocker unheard(name);
    const QString typed = name ? name->text() : QString();
    if (name)
        name->clear();
    change();
    if (name)
        name->setText(typed);
    followDialog();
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
