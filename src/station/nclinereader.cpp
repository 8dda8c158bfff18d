/*
 * Reads an NC program through a raw file descriptor in 64 KiB chunks. Open records the file's
 * modification time. fill drops the bytes already consumed and appends the next chunk. AtEnd and
 * NextPiece consume the buffer from m_pos and call fill whenever it runs dry. Because every fill
 * compares the file's size and modification time with what was seen, the change check runs once
 * per chunk rather than once per line.
 */
#include "nclinereader.h"

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/runerrors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace norvane::station {

namespace {

constexpr char LF = '\n';
constexpr char CR = '\r';
constexpr char CtrlZ = 26;
constexpr qsizetype ChunkSize = 64 * 1024;

struct stat statOf(int fd)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        platform::raiseInOutError(errno);
    return st;
}

} // namespace

NcLineReader::~NcLineReader()
{
    Close();
}

bool NcLineReader::Open(const QString &path)
{
    // Closing first resets the buffer, position and end flag, so one reader can be opened again
    // for another file.
    Close();
    if (path.isEmpty())
        return false;
    m_fd = platform::openPlainFileForReading(path);
    if (m_fd < 0)
        return false;
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0) {
        Close();
        return false;
    }
    m_modified = st.st_mtim;
    return true;
}

void NcLineReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_pos = 0;
    m_read = 0;
    m_eof = false;
}

void NcLineReader::checkUnchanged()
{
    const struct stat st = statOf(m_fd);
    // Example: after 70000 bytes have been read, a file now 65536 bytes long fails the check. Any
    // change of the modification time also fails it, even if the size grows.
    if (st.st_size < m_read || st.st_mtim.tv_sec != m_modified.tv_sec
        || st.st_mtim.tv_nsec != m_modified.tv_nsec)
        throw Error(FileChangedText);
}

bool NcLineReader::fill()
{
    if (m_eof || m_fd < 0)
        return false;
    // Keep what is not taken yet; the rest of the buffer is spent.
    m_buffer.remove(0, m_pos);
    m_pos = 0;
    const qsizetype kept = m_buffer.size();
    m_buffer.resize(kept + ChunkSize);
    ssize_t got;
    do {
        got = ::read(m_fd, m_buffer.data() + kept, size_t(ChunkSize));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        // Shrinking back to kept on an error keeps the unread bytes valid, with no garbage tail.
        m_buffer.resize(kept);
        platform::raiseInOutError(error);
    }
    m_buffer.resize(kept + got);
    m_read += got;
    // After the read: what it brought must come from the file that was
    // opened, and a file cut short reads as a plain end otherwise.
    checkUnchanged();
    if (got == 0)
        m_eof = true;
    return got > 0;
}

bool NcLineReader::AtEnd()
{
    if (m_pos >= m_buffer.size() && !fill())
        return true;
    // Ctrl-Z is only looked for at m_pos, which is a line start whenever AtEnd is called. It is
    // not consumed, so AtEnd keeps returning true.
    return m_buffer.at(m_pos) == CtrlZ;
}

QByteArray NcLineReader::NextPiece(qsizetype maxSize, bool *lineEnded)
{
    QByteArray piece;
    *lineEnded = true;
    for (;;) {
        if (m_pos >= m_buffer.size() && !fill())
            return piece;
        // data is taken again on every pass because fill may have moved the buffer.
        const char *const data = m_buffer.constData();
        const auto *lf = static_cast<const char *>(
            std::memchr(data + m_pos, LF, size_t(m_buffer.size() - m_pos)));
        const qsizetype stop = lf ? lf - data : m_buffer.size();
        // CR LF ends a line like LF; a CR on its own is dropped too.
        while (m_pos < stop && piece.size() < maxSize) {
            const auto *cr = static_cast<const char *>(std::memchr(data + m_pos, CR, size_t(stop - m_pos)));
            const qsizetype run = (cr ? cr - data : stop) - m_pos;
            const qsizetype taken = std::min(run, maxSize - piece.size());
            piece.append(data + m_pos, taken);
            m_pos += taken;
            // A CR that ends a run is skipped. A CR at the end of one chunk followed by LF at the
            // start of the next is therefore still dropped, and the LF ends the line.
            if (cr && taken == run)
                ++m_pos;
        }
        // This check comes before the size check, so "AB\n" read with maxSize 2 returns "AB" as a
        // finished line rather than as an unfinished piece followed by an empty one.
        if (lf && m_pos == stop) {
            ++m_pos;
            return piece;
        }
        if (piece.size() >= maxSize) {
            *lineEnded = false;
            return piece;
        }
    }
}

} // namespace norvane::station
