#include "nclinereader.h"

#include "platform/paths.h"
#include "platform/runerrors.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace norvane::station {

namespace {

constexpr char LF = '\n';
constexpr char CR = '\r';
constexpr char CtrlZ = 26;
constexpr qsizetype ChunkSize = 64 * 1024;

} // namespace

NcLineReader::~NcLineReader()
{
    Close();
}

bool NcLineReader::Open(const QString &fileName)
{
    Close();
    const std::optional<QString> path = platform::fsPath(fileName);
    if (!path || path->isEmpty())
        return false;
    m_fd = platform::openPlainFileForReading(*path);
    return m_fd >= 0;
}

void NcLineReader::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
    m_pos = 0;
    m_eof = false;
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
        m_buffer.resize(kept);
        platform::raiseInOutError(error);
    }
    m_buffer.resize(kept + got);
    if (got == 0)
        m_eof = true;
    return got > 0;
}

bool NcLineReader::AtEnd()
{
    if (m_pos >= m_buffer.size() && !fill())
        return true;
    return m_buffer.at(m_pos) == CtrlZ;
}

QByteArray NcLineReader::NextLine()
{
    if (AtEnd())
        return {};
    QByteArray line;
    for (;;) {
        const char *const data = m_buffer.constData();
        const auto *lf = static_cast<const char *>(
            std::memchr(data + m_pos, LF, size_t(m_buffer.size() - m_pos)));
        const qsizetype end = lf ? lf - data : -1;
        const qsizetype stop = end < 0 ? m_buffer.size() : end;
        // CR LF ends a line like LF; a CR on its own is dropped too.
        while (m_pos < stop) {
            const auto *cr = static_cast<const char *>(std::memchr(data + m_pos, CR, size_t(stop - m_pos)));
            const qsizetype piece = cr ? cr - data : stop;
            line.append(data + m_pos, piece - m_pos);
            m_pos = cr ? piece + 1 : stop;
        }
        if (end >= 0) {
            ++m_pos;
            return line;
        }
        if (!fill())
            return line;
    }
}

} // namespace norvane::station
