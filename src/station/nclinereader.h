#pragma once

#include <QByteArray>
#include <QString>

namespace norvane::station {

// Reads an NC program line by line without holding it whole, so that a
// program of any size sends with the memory of a small one.
//
// A line ends at LF or CR LF, neither of which belongs to it; a CR not
// followed by LF is dropped; the last line needs no end; a Ctrl-Z at the
// start of a line ends the program there. Every other byte is kept.
class NcLineReader
{
public:
    NcLineReader() = default;
    ~NcLineReader();
    NcLineReader(const NcLineReader &) = delete;
    NcLineReader &operator=(const NcLineReader &) = delete;

    // False when the file cannot be opened for reading, also for an empty
    // name or a folder.
    bool Open(const QString &fileName);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Whether no line is left. Reading failures raise "E/A-Fehler" + errno.
    bool AtEnd();
    // The next line; empty at the end.
    QByteArray NextLine();

private:
    bool fill();

    int m_fd = -1;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

} // namespace norvane::station
