#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

} // namespace norvane::platform
