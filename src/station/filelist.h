#pragma once

#include <QString>
#include <QTreeView>

#include <memory>

class QAbstractFileIconProvider;
class QFileSystemModel;
class QStandardItemModel;

namespace norvane::station {

// The list of files to choose from: one folder at a time in report view,
// folders before files, hidden and special entries left out, read-only. Above
// the root folder it lists the mounted volumes, so that a USB stick is one
// step away. A folder loads in the background, so a folder of thousands of
// files does not hold the window up.
class FileExplorer : public QTreeView
{
    Q_OBJECT

public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, AttributeColumn };

    // The folder name that stands for the list of volumes.
    static inline const QString Drives = QStringLiteral("DRIVES");

    explicit FileExplorer(QWidget *parent = nullptr);
    ~FileExplorer() override;

    // The folder shown, ending with "/", or Drives.
    QString Directory() const { return m_directory; }
    // Shows folder ("\" taken as "/"; a relative name is taken from the
    // current directory) and makes it the current directory, so that a
    // relative file name typed by the operator means a file in the folder
    // last shown. A folder that does not exist is ignored; Drives, in any
    // case, shows the volumes.
    void SetDirectory(const QString &folder);
    // Until the first call the list stays empty.
    void EnableListing();
    // The parent folder; from the root folder, the volumes.
    void GoUp();
    // The full path of the entry last clicked; a click beside the entries
    // leaves it as it was.
    QString ClickedPath() const { return m_clickedPath; }

signals:
    // A click into the list, on an entry or beside them.
    void Click();
    // The list was filled anew, or the selection changed. What the
    // background loading and the watching of the folder add or update later
    // raises none: the window's status text is the window's.
    void Change();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Shows the folder at path, a real name taken as it stands.
    void showFolder(const QString &path);
    void fill();
    void fillVolumes();
    void showModel(QAbstractItemModel *model);
    void open(const QModelIndex &index);
    QString pathOf(const QModelIndex &index) const;

    // The model's loader thread asks the types for icons and names, so they
    // outlive the model.
    std::unique_ptr<QAbstractFileIconProvider> m_types;
    std::unique_ptr<QFileSystemModel> m_files;
    QStandardItemModel *const m_volumes;
    QString m_directory = QStringLiteral("/");
    QString m_clickedPath;
    bool m_listing = false;
    // The release that ends a double click is no click of its own: after a
    // folder has opened, it would pick whatever lies under the mouse there.
    bool m_swallowRelease = false;
};

} // namespace norvane::station
