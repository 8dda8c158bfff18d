/*
 * Splits help index text into lines and each line into a title and an optional document name.
 * HelpDocumentFileName runs the line split and adds the extension for the chosen form.
 */
#include "helpindex.h"

namespace norvane::help {

HelpIndexLine ParseHelpIndexLine(QStringView line)
{
    // Only the first ";" splits the line: "Intro;a;b" gives the title "Intro" and the document
    // "a;b".
    const qsizetype split = line.indexOf(QLatin1Char(';'));
    if (split < 0)
        return {line.toString(), std::nullopt};
    return {line.first(split).toString(), line.sliced(split + 1).toString()};
}

QStringList SplitHelpIndexLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            ++i;
            continue;
        }
        lines << text.sliced(start, i - start).toString();
        ++i;
        // A CR followed at once by LF ends one line, so "a\r\nb" gives "a" and "b" with no empty
        // line between them.
        if (c == QLatin1Char('\r') && i < text.size() && text[i] == QLatin1Char('\n'))
            ++i;
        start = i;
    }
    // Text after the last line end becomes the last line; "a\n" gives only "a", and an empty text
    // gives an empty list.
    if (start < text.size())
        lines << text.sliced(start).toString();
    return lines;
}

std::optional<QString> HelpDocumentFileName(QStringView line, bool word)
{
    const std::optional<QString> document = ParseHelpIndexLine(line).HelpDocument;
    if (!document)
        return std::nullopt;
    return *document + (word ? QStringLiteral(".doc") : QStringLiteral(".pdf"));
}

} // namespace norvane::help
