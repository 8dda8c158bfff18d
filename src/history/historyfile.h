#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace norvane::history {

// One line of the family's history file, as the history window lists it.
struct HistoryEntry
{
    QString Datum;  // shown as written, never interpreted
    QString Typ;
    QString Datei;
    QString Pfad;  // the file's directory, normally with its trailing separator

    // Pfad and Datei joined as they are, with no separator put between.
    QString FullPath() const { return Pfad + Datei; }
    // The four-field form "Datum;Typ;Datei;Pfad", the only one written back.
    QString Line() const;

    bool operator==(const HistoryEntry &) const = default;
};

// Which lines the list shows: all, those with "NC;" or those with ";GEO;"
// anywhere in the raw line.
enum class HistoryFilter { Alle, NC, GEO };

// The directory of the history file and of the geometry program: the value
// "Main" of the family's key "\Software\Telvar\Path". Read anew for every
// operation, as the family's programs may change it at any time. "?" when
// the key is missing, empty when the value is; throws Error when the value is
// no text.
QString ReadHistoryDir();

// HistoryDir + "History.dat", the directory used unchanged as a prefix.
QString HistoryFilePath(const QString &historyDir);

// The file's lines, decoded from Windows-1252. A line ends at LF (CR LF
// included); a CR anywhere else is dropped. Text after the last LF is a line
// of its own when there is any.
QStringList SplitHistoryLines(QByteArrayView bytes);

bool MatchesFilter(QStringView line, HistoryFilter filter);

// Splits a line at its ";" into Datum, Typ and the rest. A rest with a ";"
// is Datei and Pfad, the path made absolute with historyDir in front when it
// is not; a rest without one is taken as a full path and split at its last
// separator.
HistoryEntry ParseHistoryLine(QStringView line, const QString &historyDir);

// A Typ with "NC" in it (NC, DNC) is an NC program for the send window.
bool IsNcType(QStringView typ);
// Exactly "GEO" opens the geometry program; "geo" does not.
bool IsGeoType(QStringView typ);

// The folder of a full path: everything up to and including its last "/",
// "\" or ":"; empty when it has none.
QString FolderOf(QStringView fullPath);

// The geometry program takes blanks in its file argument written as "_&_".
QString GeometryArgument(QStringView fullPath);

// The history as the window shows it, and writing it back.
//
// Other programs of the family append to the file while the window is open,
// so a rewrite reads the file again first: lines added since keep their place
// after the list's entries. When the file is no longer the one the list was
// read from (it could not be read then or now, or it was changed other than
// by appending), the list is stale and nothing is written, so that an entry
// the operator never saw cannot be lost. The file is replaced as a whole,
// never emptied and refilled, so a crash or a full disk leaves the old one,
// and the new one keeps the old one's owner and group where it may.
class HistoryFile
{
public:
    enum class Rewrite {
        Written,
        NotWritten,  // the new file could not be written; the old one is kept
        Stale,       // the list is not the file's: load again
    };

    // Reads historyDir's file; false when it cannot be read, the list then
    // being empty.
    bool Load(const QString &historyDir, HistoryFilter filter);

    // The entries shown, newest first (the file's last matching line first).
    const QList<HistoryEntry> &Entries() const { return m_entries; }

    // Takes an entry out of the list (0 is the newest); the file is left alone.
    void Remove(qsizetype index);

    // Writes the list back: its entries oldest first in the four-field form,
    // then the lines other programs appended.
    Rewrite Save(const QString &historyDir);

    // Writes the list back without older entries whose full path a newer
    // entry has too; the lines other programs appended count as entries, the
    // newest of all, and come back in the four-field form as well.
    Rewrite Purge(const QString &historyDir);

private:
    static QStringList entryLines(const QList<HistoryEntry> &entries);
    // Reads the file again and, when it is still the list's, replaces it by
    // the lines that linesWith makes of the lines the list does not show,
    // oldest first.
    Rewrite rewrite(const QString &historyDir, const std::function<QStringList(const QStringList &)> &linesWith);

    QList<HistoryEntry> m_entries;
    QString m_path;
    // The file's lines as last read or written, when the list may be written
    // back over them: after a load that read the file and listed every line.
    std::optional<QStringList> m_known;
    // The last lines of m_known, which other programs appended after the load
    // and the list does not show.
    QStringList m_unlisted;
};

} // namespace norvane::history
