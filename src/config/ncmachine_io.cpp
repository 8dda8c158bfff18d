/*
 * Reads values from machine profiles made of fixed 256-byte records. ReadProfileString sets the
 * key prefix and calls FindKey, which calls FindSection, which calls OpenProfile to open or rewind
 * the file that SetProfileName named. m_recNo is the cursor they share: FindSection leaves it just
 * past the header and FindKey leaves it on the key record, which ReadKeyValue then reads on its
 * own. The scan goes through blocks that ReadBlock fills.
 */
#include "ncmachine_io.h"

#include "config/numbertext.h"
#include "platform/codec.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/runerrors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::config {

namespace {

// Section names and key prefixes are record texts: at most 255 bytes.
QByteArray recordText(const QString &text)
{
    // Cut to 255 bytes, the most a length byte can count, so a longer name is compared by its
    // first 255 bytes.
    return platform::encodeCp1252(text).left(ProfileReader::RecordSize - 1);
}

} // namespace

ProfileReader::~ProfileReader()
{
    // Like the program end, a reader going away releases the file quietly.
    if (m_fd >= 0)
        ::close(m_fd);
}

void ProfileReader::SetProfileName(const QString &Name)
{
    m_fileName = Name.contains(QLatin1String(".mfi")) ? Name : Name + QLatin1String(".mfi");
    m_section.clear();
}

void ProfileReader::SelectSection(const QString &Name)
{
    // The bytes "[Name]" are compared byte for byte with each record, so unlike the INI reader the
    // header's case matters and no blanks are dropped.
    m_section = recordText(QLatin1Char('[') + Name + QLatin1Char(']'));
}

bool ProfileReader::OpenProfile()
{
    if (m_fd < 0) {
        const std::optional<QString> path = platform::fsPath(m_fileName);
        if (!path || path->isEmpty())
            return false;
        // Profiles are only read, so a write-protected one loads too.
        const int fd = platform::openPlainFileForReading(platform::findCaseInsensitive(*path));
        if (fd < 0)
            return false;
        m_fd = fd;
    }
    CountRecords();
    return true;
}

void ProfileReader::CountRecords()
{
    // A rewind forgets the records read: the next lookup reads them anew.
    m_block.clear();
    struct stat status {};
    if (::fstat(m_fd, &status) != 0)
        platform::raiseInOutError(errno);
    m_recNo = 0;
    // A trailing part of a record is not counted: a 1000-byte file gives 3 records, and its last
    // 232 bytes are never read.
    m_recCount = qint32(std::min<off_t>(status.st_size / RecordSize, INT32_MAX));
}

bool ProfileReader::CloseProfile()
{
    if (m_fd < 0)
        return true;
    // m_fd is set to -1 before the close, so after a failed close the reader counts as closed and
    // the destructor does not close it again.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        platform::showMessage(QStringLiteral("Fehler"));
        return false;
    }
    return true;
}

QByteArray ProfileReader::ReadRecord() const
{
    char record[RecordSize];
    const off_t offset = off_t(m_recNo) * RecordSize;
    ssize_t got = 0;
    while (got < RecordSize) {
        // Retries an interrupted call; a file that ends inside the record raises end of file.
        const ssize_t n = ::pread(m_fd, record + got, RecordSize - got, offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            platform::raiseInOutError(errno);
        if (n == 0)
            platform::raiseEndOfFile();
        got += n;
    }
    return QByteArray(record + 1, static_cast<unsigned char>(record[0]));
}

QByteArrayView ProfileReader::ScanRecord()
{
    // Negative when a rewound lookup is before the block, and past the block's end once the scan
    // has run beyond it.
    qint64 at = (qint64(m_recNo) - m_blockFirst) * RecordSize;
    if (at < 0 || at + RecordSize > qint64(m_block.size())) {
        ReadBlock();
        at = 0;
        // The block read stopped before this record: read it on its own, so
        // that what stopped it is raised here and not at an earlier record.
        if (m_block.empty()) {
            m_single = ReadRecord();
            // Kept in m_single so that the returned view stays valid until the next scan step.
            return m_single;
        }
    }
    const char *record = m_block.data() + at;
    return QByteArrayView(record + 1, static_cast<unsigned char>(record[0]));
}

void ProfileReader::ReadBlock()
{
    m_blockFirst = m_recNo;
    // Callers keep m_recNo below m_recCount: with 100 records and m_recNo 64, the block is 36
    // records, 9216 bytes.
    m_block.resize(std::size_t(std::min(BlockRecords, m_recCount - m_recNo)) * RecordSize);
    const off_t offset = off_t(m_recNo) * RecordSize;
    std::size_t got = 0;
    while (got < m_block.size()) {
        const ssize_t n = ::pread(m_fd, m_block.data() + got, m_block.size() - got, offset + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        // An error or the file's end ends the block quietly; the record it stopped at is then read
        // alone and raises.
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    m_block.resize(got - got % RecordSize);
}

bool ProfileReader::FindSection()
{
    if (!OpenProfile())
        return false;
    while (m_recNo < m_recCount) {
        // The cursor moves past a matching header, so FindKey starts with the record after it.
        const bool match = ScanRecord() == m_section;
        ++m_recNo;
        if (match)
            return true;
    }
    return false;
}

bool ProfileReader::FindKey()
{
    if (!FindSection())
        return false;
    for (; m_recNo < m_recCount; ++m_recNo) {
        if (ScanRecord().startsWith(m_keyPrefix))
            return true;
    }
    return false;
}

void ProfileReader::ReadKeyValue(QString &Value)
{
    const QByteArray text = ReadRecord();
    const qsizetype equals = text.indexOf('=');
    // A record without "=" gives its whole text as the value.
    Value = platform::decodeCp1252(equals < 0 ? text : text.mid(equals + 1));
}

bool ProfileReader::ReadProfileString(const QString &Key, QString &Value)
{
    m_keyPrefix = recordText(Key + QLatin1Char('='));
    if (FindKey()) {
        ReadKeyValue(Value);
        return true;
    }
    Value.clear();
    return false;
}

bool ProfileReader::ReadProfileInt(const QString &Key, qint32 &N)
{
    QString text;
    if (!ReadProfileString(Key, text)) {
        N = 0;
        return false;
    }
    const NumberText number = ConvertNumberText(text);
    N = number.value;
    return number.ok;
}

bool ProfileReader::ReadProfileFlag(const QString &Key, bool &B)
{
    QString text;
    if (!ReadProfileString(Key, text))
        return false;
    B = text == QLatin1String("1");
    return true;
}

} // namespace norvane::config
