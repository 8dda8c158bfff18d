#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvane::platform {

QString programDirectory()
{
    QString dir = qEnvironmentVariable("NORVANE_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(dir).absoluteFilePath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

std::optional<QString> fsPath(QStringView text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('?') || c == QLatin1Char('*') || c.isNull())
            return std::nullopt;
    }
    QString path = text.toString();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

qsizetype lastSeparator(QStringView text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == QLatin1Char('/') || text[i] == QLatin1Char('\\'))
            return i;
    }
    return -1;
}

QString findCaseInsensitive(const QString &path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString found = absolute ? QStringLiteral("/") : QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QString next = found + part;
        if (!QFileInfo::exists(next) && part != QLatin1String(".") && part != QLatin1String("..")) {
            const QDir dir(found.isEmpty() ? QStringLiteral(".") : found);
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            const auto match = std::find_if(entries.cbegin(), entries.cend(), [&](const QString &entry) {
                return entry.compare(part, Qt::CaseInsensitive) == 0;
            });
            if (match == entries.cend())
                return path;
            next = found + *match;
        }
        found = next + QLatin1Char('/');
    }
    found.chop(1);
    if (path.endsWith(QLatin1Char('/')))
        found += QLatin1Char('/');
    return found;
}

int openPlainFileForReading(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace norvane::platform
