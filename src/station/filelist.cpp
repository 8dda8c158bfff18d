#include "filelist.h"

#include "help/productinfo.h"
#include "platform/paths.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QStandardItemModel>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>
#include <utility>

#include <sys/stat.h>

namespace norvane::station {

namespace {

const QStringList Captions = {QStringLiteral("Name"), QStringLiteral("Größe"), QStringLiteral("Typ"),
                              QStringLiteral("Letzte Änderung"), QStringLiteral("Attribute")};
constexpr int ColumnCount = 5;
constexpr int PathRole = Qt::UserRole + 1;

// Icons and type names without looking into the files, so that a folder of
// thousands of programs lists as fast as its names can be read. The model's
// loader thread asks for them; the icons are made once, on the window thread.
class FileTypes : public QAbstractFileIconProvider
{
public:
    FileTypes()
        : m_folder(QApplication::style()->standardIcon(QStyle::SP_DirIcon))
        , m_file(QApplication::style()->standardIcon(QStyle::SP_FileIcon))
        , m_drive(QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon))
    {
    }

    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Folder:
            return m_folder;
        case Drive:
        case Computer:
            return m_drive;
        default:
            return m_file;
        }
    }

    QIcon icon(const QFileInfo &info) const override { return info.isDir() ? m_folder : m_file; }

    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Dateiordner");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Datei") : suffix.toUpper() + QStringLiteral("-Datei");
    }

private:
    QIcon m_folder;
    QIcon m_file;
    QIcon m_drive;
};

// The file system with the list's captions, its dates in the program's short
// date pattern and a fifth column for the attributes.
class FileListModel : public QFileSystemModel
{
public:
    explicit FileListModel(QAbstractFileIconProvider *types)
        : m_separator(help::SystemDateSeparator())
    {
        setIconProvider(types);
        setReadOnly(true);
        // Without QDir::Hidden and QDir::System: no hidden entries, no
        // devices, sockets or broken links.
        setFilter(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    }

    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.column() > 0 ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
        if (index.column() == FileExplorer::AttributeColumn) {
            if (!text || !index.isValid())
                return {};
            return (permissions(index) & QFileDevice::WriteUser) ? QString() : QStringLiteral("R");
        }
        if (text && index.column() == FileExplorer::DateColumn && index.isValid())
            return help::ShortDateText(modifiedAt(index).date(), m_separator);
        // Whole kilobytes, rounded up, as Explorer gives them: they fit the
        // narrow column where "195,81 KiB" does not.
        if (text && index.column() == FileExplorer::SizeColumn && index.isValid() && !isDir(index)) {
            const qint64 kilobytes = (size(index) + 1023) / 1024;
            return QLocale(QLocale::German).toString(kilobytes) + QStringLiteral(" KB");
        }
        return QFileSystemModel::data(index, role);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
            return Captions.at(section);
        return QFileSystemModel::headerData(section, orientation, role);
    }

    void sort(int column, Qt::SortOrder order) override
    {
        QFileSystemModel::sort(column == FileExplorer::AttributeColumn ? FileExplorer::NameColumn : column, order);
    }

private:
    // Qt takes a time of 0 for one that it does not know, but a file may well
    // be dated 1970-01-01 00:00:00 UTC (archives and copies from old controls
    // are): such a time comes from the file system itself.
    QDateTime modifiedAt(const QModelIndex &index) const
    {
        const QDateTime modified = lastModified(index);
        if (modified.isValid())
            return modified;
        struct stat status {};
        if (::stat(QFile::encodeName(filePath(index)).constData(), &status) != 0)
            return modified;
        return QDateTime::fromSecsSinceEpoch(status.st_mtim.tv_sec);
    }

    QChar m_separator;
};

// The volumes the operator can choose from: the root and every mounted file
// system with a folder at its mount point, where USB sticks and network
// shares appear. Memory file systems and the read-only images of packaged
// software are no place for NC programs.
QList<QStorageInfo> realVolumes()
{
    QList<QStorageInfo> volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || volume.isRoot())
            continue;
        const QByteArray type = volume.fileSystemType();
        if (type == "tmpfs" || type == "ramfs" || type == "devtmpfs" || type == "squashfs")
            continue;
        if (!QFileInfo(volume.rootPath()).isDir())
            continue;
        volumes.append(volume);
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const QStorageInfo &a, const QStorageInfo &b) { return a.rootPath() < b.rootPath(); });
    volumes.prepend(QStorageInfo::root());
    return volumes;
}

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

FileExplorer::FileExplorer(QWidget *parent)
    : QTreeView(parent)
    , m_types(std::make_unique<FileTypes>())
    , m_files(std::make_unique<FileListModel>(m_types.get()))
    , m_volumes(new QStandardItemModel(0, ColumnCount, this))
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(0);

    m_volumes->setHorizontalHeaderLabels(Captions);
}

FileExplorer::~FileExplorer()
{
    // The view lets go of the model before the model goes, and the model's
    // loader thread has ended before the type names it asks for go.
    setModel(nullptr);
    m_files.reset();
}

void FileExplorer::SetDirectory(const QString &folder)
{
    if (folder.compare(Drives, Qt::CaseInsensitive) == 0) {
        if (std::exchange(m_directory, Drives) != Drives && m_listing)
            fill();
        return;
    }
    const std::optional<QString> path = platform::fsPath(folder);
    if (path && !path->isEmpty())
        showFolder(*path);
}

void FileExplorer::showFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return;
    const QString directory = withSlash(QDir::cleanPath(info.absoluteFilePath()));
    QDir::setCurrent(directory);
    if (directory == m_directory)
        return;
    m_directory = directory;
    if (m_listing)
        fill();
}

void FileExplorer::EnableListing()
{
    m_listing = true;
    fill();
}

void FileExplorer::GoUp()
{
    if (m_directory == Drives)
        return;
    QString folder = m_directory;
    folder.chop(1);
    if (folder.isEmpty()) {
        SetDirectory(Drives);
        return;
    }
    // A folder that was removed meanwhile is left for the nearest one that
    // is still there.
    do {
        folder.truncate(std::max<qsizetype>(folder.lastIndexOf(QLatin1Char('/')), 0));
        if (QFileInfo(withSlash(folder)).isDir()) {
            showFolder(withSlash(folder));
            return;
        }
    } while (!folder.isEmpty());
}

void FileExplorer::fill()
{
    if (m_directory == Drives) {
        fillVolumes();
        showModel(m_volumes);
        setRootIndex(QModelIndex());
    } else {
        showModel(m_files.get());
        setRootIndex(m_files->setRootPath(m_directory));
    }
    selectionModel()->clear();
    scrollToTop();
    emit Change();
}

void FileExplorer::fillVolumes()
{
    m_volumes->removeRows(0, m_volumes->rowCount());
    const QLocale locale = QLocale::system();
    const QIcon icon = m_types->icon(QAbstractFileIconProvider::Drive);
    for (const QStorageInfo &volume : realVolumes()) {
        auto *name = new QStandardItem(icon, volume.rootPath());
        name->setData(volume.rootPath(), PathRole);
        auto *size = new QStandardItem(locale.formattedDataSize(volume.bytesTotal()));
        size->setTextAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        auto *type = new QStandardItem(QString::fromLocal8Bit(volume.fileSystemType()));
        QList<QStandardItem *> row{name, size, type, new QStandardItem, new QStandardItem};
        for (QStandardItem *item : row)
            item->setEditable(false);
        m_volumes->appendRow(row);
    }
}

void FileExplorer::showModel(QAbstractItemModel *shown)
{
    if (model() == shown)
        return;
    // The view makes a new selection model for every model and leaves the
    // old one to its owner.
    QItemSelectionModel *old = selectionModel();
    setModel(shown);
    delete old;
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileExplorer::Change);
}

QString FileExplorer::pathOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return QString();
    if (index.model() == m_volumes)
        return index.siblingAtColumn(NameColumn).data(PathRole).toString();
    return m_files->filePath(index.siblingAtColumn(NameColumn));
}

void FileExplorer::open(const QModelIndex &index)
{
    const QString path = pathOf(index);
    // The list's names are real ones: "\\", "?" and "*" are part of them.
    if (!path.isEmpty() && QFileInfo(path).isDir())
        showFolder(path);
}

void FileExplorer::mousePressEvent(QMouseEvent *event)
{
    m_swallowRelease = false;
    QTreeView::mousePressEvent(event);
}

void FileExplorer::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || std::exchange(m_swallowRelease, false))
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid())
        m_clickedPath = pathOf(index);
    emit Click();
}

void FileExplorer::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !QFileInfo(pathOf(index)).isDir())
        return;
    m_swallowRelease = true;
    open(index);
}

void FileExplorer::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // Taken here also on a file: Enter in the list never reaches a
        // button of the window.
        open(currentIndex());
        return;
    }
    if ((event->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier)
        || (event->key() == Qt::Key_Up && modifiers == Qt::ControlModifier)) {
        GoUp();
        return;
    }
    QTreeView::keyPressEvent(event);
}

} // namespace norvane::station
