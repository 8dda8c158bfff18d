/*
 * Helpers for the product information: the build date from the program file's last change, written
 * with the system's date separator, and the subject and addresses of the contact mail and web
 * link. Only ProgramBuildDate reads the file system and the locale; the others depend on their
 * arguments alone.
 */
#include "productinfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace norvane::help {

QChar SystemDateSeparator(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        // Text between single quotes is literal in a Qt date format, so neither a mark inside
        // quotes nor the quote itself is taken as the separator.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !c.isLetterOrNumber() && !c.isSpace())
            return c;
    }
    return QLatin1Char('/');
}

QString ShortDateText(QDate date, QChar separator)
{
    return date.toString(QStringLiteral("dd")) + separator + date.toString(QStringLiteral("MM")) + separator
            + date.toString(QStringLiteral("yyyy"));
}

QString ProgramBuildDate()
{
    const QDateTime modified = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
    return ShortDateText(modified.toLocalTime().date(), SystemDateSeparator());
}

QString ContactMailSubject(const QString &product, const QString &version, const QString &build)
{
    return QStringLiteral("Kontakt ") + product + QStringLiteral(" (Version: ") + version + QLatin1Char('-')
            + build + QLatin1Char(')');
}

QUrl ContactMailUrl(const QString &address, const QString &subject)
{
    // Only the "@" of the address stays unencoded; a "?" or "&" in either part becomes a percent
    // escape.
    const QByteArray text = "mailto:" + QUrl::toPercentEncoding(address, "@") + "?subject="
            + QUrl::toPercentEncoding(subject) + "&Body=";
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

QUrl ContactWebUrl(const QString &address)
{
    return QUrl(QStringLiteral("http://") + address, QUrl::TolerantMode);
}

} // namespace norvane::help
