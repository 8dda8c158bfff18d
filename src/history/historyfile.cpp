#include "historyfile.h"

#include "config/ncregistry.h"
#include "platform/codec.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace norvane::history {

namespace {

constexpr QChar kFieldSeparator = QLatin1Char(';');

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isDelimiter(QChar c)
{
    return isSeparator(c) || c == QLatin1Char(':');
}

qsizetype lastDelimiter(QStringView text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (isDelimiter(text[i]))
            return i;
    }
    return -1;
}

// Takes the text before the first ";" off the front of rest, that ";" too.
// Without one the field is empty and rest stays whole.
QString takeField(QStringView &rest)
{
    const qsizetype split = rest.indexOf(kFieldSeparator);
    if (split < 0)
        return QString();
    const QString field = rest.first(split).toString();
    rest = rest.sliced(split + 1);
    return field;
}

// A path that does not start at a root is relative to the history file's
// directory. Family files written on Windows name roots with a drive letter,
// so a ":" anywhere counts as well.
bool isAbsolute(QStringView path)
{
    return (!path.isEmpty() && isSeparator(path.front())) || path.contains(QLatin1Char(':'));
}

// The directory of a full path as the Windows file-name routines give it:
// up to the last delimiter, which stays when it is a ":" or when it is the
// root, that is the first character or one following another delimiter.
QString directoryPart(QStringView path)
{
    qsizetype end = lastDelimiter(path);
    if (end > 0 && isSeparator(path[end]) && !isDelimiter(path[end - 1]))
        --end;
    return path.first(end + 1).toString();
}

std::optional<QStringList> readLines(const QString &path)
{
    const std::optional<QString> file = platform::fsPath(path);
    // A folder or a FIFO of that name is no history: opening a FIFO would
    // wait for a writer.
    if (!file || !QFileInfo(*file).isFile())
        return std::nullopt;
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return SplitHistoryLines(bytes);
}

// The new file takes the old one's place: it goes on belonging to the old
// one's user and group, or the other programs of the family, and the other
// operators, may lose the right to write it. Root may give it to anyone, an
// operator to a group of their own; what is not allowed stays as created.
// False when the new file keeps neither.
bool keepOwnership(const QString &path, int newFile)
{
    struct stat old {};
    if (newFile < 0 || ::stat(QFile::encodeName(path).constData(), &old) != 0)
        return false;
    return ::fchown(newFile, old.st_uid, old.st_gid) == 0 || ::fchown(newFile, uid_t(-1), old.st_gid) == 0;
}

bool writeLines(const QString &path, const QStringList &lines)
{
    const std::optional<QString> file = platform::fsPath(path);
    if (!file)
        return false;
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += platform::encodeCp1252(line);
        bytes += "\r\n";
    }
    QSaveFile f(*file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    keepOwnership(*file, f.handle());
    f.write(bytes);
    return f.commit();
}

} // namespace

QString HistoryEntry::Line() const
{
    return Datum + kFieldSeparator + Typ + kFieldSeparator + Datei + kFieldSeparator + Pfad;
}

QString ReadHistoryDir()
{
    NCRegistry::RegRoot = QStringLiteral("\\Software\\Telvar\\Path\\");
    QString dir;
    NCRegistry::ReadRegString(NCRegistry::RegRoot + QStringLiteral("Main"), dir);
    return dir;
}

QString HistoryFilePath(const QString &historyDir)
{
    return historyDir + QStringLiteral("History.dat");
}

QStringList SplitHistoryLines(QByteArrayView bytes)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.sliced(start, end - start).toByteArray();
        line.replace('\r', QByteArrayView());
        lines << platform::decodeCp1252(line);
        start = next;
    }
    return lines;
}

bool MatchesFilter(QStringView line, HistoryFilter filter)
{
    switch (filter) {
    case HistoryFilter::Alle:
        return true;
    case HistoryFilter::NC:
        return line.contains(QLatin1String("NC;"));
    case HistoryFilter::GEO:
        return line.contains(QLatin1String(";GEO;"));
    }
    return false;
}

HistoryEntry ParseHistoryLine(QStringView line, const QString &historyDir)
{
    HistoryEntry entry;
    QStringView rest = line;
    entry.Datum = takeField(rest);
    entry.Typ = takeField(rest);
    const qsizetype split = rest.indexOf(kFieldSeparator);
    if (split >= 0) {
        entry.Datei = rest.first(split).toString();
        entry.Pfad = rest.sliced(split + 1).toString();
        if (!isAbsolute(entry.Pfad))
            entry.Pfad.prepend(historyDir);
        return entry;
    }
    // A full path. The directory gets the separator the path itself uses,
    // so a path written with "\" stays in one style.
    const qsizetype last = lastDelimiter(rest);
    entry.Datei = rest.sliced(last + 1).toString();
    const QChar separator = last >= 0 && isSeparator(rest[last]) ? rest[last] : QLatin1Char('/');
    entry.Pfad = directoryPart(rest) + separator;
    return entry;
}

bool IsNcType(QStringView typ)
{
    return typ.contains(QLatin1String("NC"));
}

bool IsGeoType(QStringView typ)
{
    return typ == QLatin1String("GEO");
}

QString FolderOf(QStringView fullPath)
{
    return fullPath.first(lastDelimiter(fullPath) + 1).toString();
}

QString GeometryArgument(QStringView fullPath)
{
    return fullPath.toString().replace(QLatin1Char(' '), QLatin1String("_&_"));
}

bool HistoryFile::Load(const QString &historyDir, HistoryFilter filter)
{
    m_entries.clear();
    m_known.reset();
    m_unlisted.clear();
    m_path = HistoryFilePath(historyDir);
    const std::optional<QStringList> lines = readLines(m_path);
    if (!lines)
        return false;
    for (const QString &line : *lines) {
        if (MatchesFilter(line, filter))
            m_entries.prepend(ParseHistoryLine(line, historyDir));
    }
    // A filtered list holds only some of the lines; written back it would
    // drop the others.
    if (filter == HistoryFilter::Alle)
        m_known = *lines;
    return true;
}

void HistoryFile::Remove(qsizetype index)
{
    if (index >= 0 && index < m_entries.size())
        m_entries.removeAt(index);
}

HistoryFile::Rewrite HistoryFile::Save(const QString &historyDir)
{
    // The lines other programs appended stay as they were written.
    return rewrite(historyDir, [this](const QStringList &unlisted) {
        QStringList lines = entryLines(m_entries);
        lines += unlisted;
        return lines;
    });
}

HistoryFile::Rewrite HistoryFile::Purge(const QString &historyDir)
{
    // The lines other programs appended are entries as well: a newer one
    // there outdates one in the list, and they are cleaned up alike.
    QList<HistoryEntry> kept;
    const Rewrite result = rewrite(historyDir, [&](const QStringList &unlisted) {
        QList<HistoryEntry> all;
        all.reserve(unlisted.size() + m_entries.size());
        for (auto line = unlisted.crbegin(); line != unlisted.crend(); ++line)
            all << ParseHistoryLine(*line, historyDir);
        all += m_entries;
        // Newest first, so the first entry of each full path is the one to keep.
        QSet<QString> seen;
        for (const HistoryEntry &entry : std::as_const(all)) {
            if (!seen.contains(entry.FullPath())) {
                seen.insert(entry.FullPath());
                kept << entry;
            }
        }
        return entryLines(kept);
    });
    if (result == Rewrite::Written) {
        m_entries = kept;
        m_unlisted.clear();
    }
    return result;
}

QStringList HistoryFile::entryLines(const QList<HistoryEntry> &entries)
{
    QStringList lines;
    lines.reserve(entries.size());
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
        lines << entry->Line();
    return lines;
}

HistoryFile::Rewrite HistoryFile::rewrite(const QString &historyDir,
                                          const std::function<QStringList(const QStringList &)> &linesWith)
{
    if (!m_known || HistoryFilePath(historyDir) != m_path)
        return Rewrite::Stale;
    const std::optional<QStringList> current = readLines(m_path);
    if (!current || current->size() < m_known->size()
        || !std::equal(m_known->cbegin(), m_known->cend(), current->cbegin()))
        return Rewrite::Stale;

    const QStringList appended = current->mid(m_known->size());
    const QStringList lines = linesWith(m_unlisted + appended);
    if (!writeLines(m_path, lines))
        return Rewrite::NotWritten;
    m_known = lines;
    m_unlisted += appended;
    return Rewrite::Written;
}

} // namespace norvane::history
