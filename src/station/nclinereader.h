#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>

namespace norvane::station {

// Reads an NC program line by line without holding it whole, so that a
// program of any size sends with the memory of a small one; a line longer
// than the caller wants at once comes in pieces.
//
// A line ends at LF or CR LF, neither of which belongs to it; a CR not
// followed by LF is dropped; the last line needs no end; a Ctrl-Z at the
// start of a line ends the program there. Every other byte is kept.
//
// Linux does not keep other programs from writing a file that is being
// sent. A file that shrinks below what was read, or is written to, while it
// is read raises FileChangedText: what was read no longer belongs together
// with what would follow.
class NcLineReader
{
public:
    static inline const QString FileChangedText =
        QStringLiteral("Die Datei wurde während der Übertragung geändert.");

    NcLineReader() = default;
    ~NcLineReader();
    NcLineReader(const NcLineReader &) = delete;
    NcLineReader &operator=(const NcLineReader &) = delete;

    // False when path cannot be opened for reading, also for an empty path
    // or a folder. The path is taken as it stands.
    bool Open(const QString &path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // At the start of a line: whether no line is left. Reading failures
    // raise "E/A-Fehler" + errno, a change of the file FileChangedText.
    bool AtEnd();
    // The next piece of the line under way, at most maxSize bytes; lineEnded
    // tells whether the piece ends the line. At the end of the file the
    // piece is empty and ends the line.
    QByteArray NextPiece(qsizetype maxSize, bool *lineEnded);

private:
    bool fill();
    void checkUnchanged();

    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_read = 0;
    timespec m_modified = {};
    bool m_eof = false;
};

} // namespace norvane::station
