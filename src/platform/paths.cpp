/*
 * Bridges paths and file patterns written the Windows way to the Linux file system: either
 * separator, letters in either case, Windows wildcard rules and a refusal of anything but plain
 * files. The functions keep no shared state and can be called in any order.
 */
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
    // Only after the wildcard check: "dir\file.nc" becomes "dir/file.nc", while "C:\a\?x" gives
    // nothing.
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
    // An existing path is returned as it is, without listing any directory.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    QString found = absolute ? QStringLiteral("/") : QString();
    // SkipEmptyParts folds "//"; the leading "/" comes back through found, the trailing one below.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QString next = found + part;
        // "." and ".." are kept as written, since the listing leaves them out.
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
    // Drops the "/" appended after the last component: "/home/u/DATA/x.nc" with a directory "data"
    // gives "/home/u/data/x.nc".
    found.chop(1);
    if (path.endsWith(QLatin1Char('/')))
        found += QLatin1Char('/');
    return found;
}

namespace {

// "*" and "?" over the whole name, letters in either case.
bool wildcardMatch(QStringView name, QStringView pattern)
{
    const auto same = [](QChar a, QChar b) { return a == b || a.toCaseFolded() == b.toCaseFolded(); };
    qsizetype n = 0;
    qsizetype p = 0;
    // Where the last "*" stood, and the name position it has swallowed up to.
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || (pattern[p] != u'*' && same(pattern[p], name[n])))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (star >= 0) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool matchesFilePattern(QStringView name, QStringView pattern)
{
    const bool extension = name.contains(u'.');
    // "readme" against "*.*": chopped to "*", which matches; a name with an extension falls
    // through to the full pattern.
    if (pattern.endsWith(u".*") && !extension && wildcardMatch(name, pattern.chopped(2)))
        return true;
    if (pattern.endsWith(u'.'))
        return !extension && wildcardMatch(name, pattern.chopped(1));
    return wildcardMatch(name, pattern);
}

QStringList filterPatterns(QStringView filter)
{
    const qsizetype open = filter.lastIndexOf(u'(');
    const qsizetype close = filter.lastIndexOf(u')');
    // Only the last pair of brackets counts: "Eigene (*.nc;*.txt)" gives "*.nc" and "*.txt".
    if (open >= 0 && close > open)
        filter = filter.sliced(open + 1, close - open - 1);
    QStringList patterns;
    for (const QStringView pattern : filter.tokenize(u' ', Qt::SkipEmptyParts)) {
        for (const QStringView part : pattern.tokenize(u';', Qt::SkipEmptyParts))
            patterns.append(part.toString());
    }
    return patterns;
}

int openPlainFileForReading(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status {};
    // fstat on the opened descriptor checks the very file that was opened, not whatever the path
    // names by then.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace norvane::platform
