#pragma once

#include <QSortFilterProxyModel>
#include <QStringList>

#include <functional>

class QFileDialog;
class QLineEdit;

namespace norvane::platform {

// Lists the files of a Qt file dialog by its name filters as Windows does
// (matchesFilePattern): "*." shows the names without an extension and
// "*.*" every file, where Qt takes both literally, showing only names that
// end in a dot for the one and hiding every name without a dot for the
// other. The filter texts stay as given; folders are always listed.
//
// Choosing a filter leaves the name typed as it is, as on Windows; Qt
// would put the filter's extension in place of the name's ("teil.txt"
// becomes "teil.nc", "teil.*" under "*.*", a name no file can have). It
// makes the dialog one of Qt's own, since a desktop's native dialog would
// match by its own rules.
class WindowsNameFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    // Installs itself in dialog, which owns it.
    explicit WindowsNameFilter(QFileDialog &dialog);

    // The dialog's filters, and the one chosen, with the name left alone:
    // QFileDialog::setNameFilters() and selectNameFilter() put the chosen
    // filter's extension into it too.
    void setNameFilters(const QStringList &filters, const QString &chosen);

    // The file system model sorts, folders first, as without a filter.
    void sort(int column, Qt::SortOrder order) override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *nameField() const;
    // Takes the dialog's chosen filter and keeps the dialog's own matching
    // from hiding anything.
    void followDialog();
    // Runs a change of the dialog's filters with the name kept as it is.
    void keepingName(const std::function<void()> &change);

    QFileDialog &m_dialog;
    QStringList m_patterns;
};

} // namespace norvane::platform
