#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QUrl>

namespace norvane::help {

// The separator that the system puts between day, month and year: the first
// mark in its short date format. "/" when the format has none (the C locale
// writes "d MMM yyyy").
QChar SystemDateSeparator(const QLocale &locale = QLocale::system());

// The program's short date pattern "dd/mm/yyyy", with separator for "/".
QString ShortDateText(QDate date, QChar separator);

// The date of the program file's last change, in local time and the short
// date pattern with the system's separator.
QString ProgramBuildDate();

// "Kontakt " + product + " (Version: " + version + "-" + build + ")".
QString ContactMailSubject(const QString &product, const QString &version, const QString &build);

// A new mail to address with the contact subject and an empty body. Address
// and subject are percent-encoded, so that nothing in them can add a
// recipient or a header; the mail program shows them as they are.
QUrl ContactMailUrl(const QString &address, const QString &subject);

// "http://" + address.
QUrl ContactWebUrl(const QString &address);

} // namespace norvane::help
