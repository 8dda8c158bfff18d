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
    struct stat status {};
    if (::fstat(m_fd, &status) != 0)
        platform::raiseInOutError(errno);
    m_recNo = 0;
    m_recCount = qint32(std::min<off_t>(status.st_size / RecordSize, INT32_MAX));
}

bool ProfileReader::CloseProfile()
{
    if (m_fd < 0)
        return true;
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

bool ProfileReader::FindSection()
{
    if (!OpenProfile())
        return false;
    while (m_recNo < m_recCount) {
        const QByteArray text = ReadRecord();
        ++m_recNo;
        if (text == m_section)
            return true;
    }
    return false;
}

bool ProfileReader::FindKey()
{
    if (!FindSection())
        return false;
    for (; m_recNo < m_recCount; ++m_recNo) {
        if (ReadRecord().startsWith(m_keyPrefix))
            return true;
    }
    return false;
}

void ProfileReader::ReadKeyValue(QString &Value)
{
    const QByteArray text = ReadRecord();
    const qsizetype equals = text.indexOf('=');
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
