#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace norvane::help {

// One line of the help index: the title that the list shows and, after the
// first ";", the name of its document in the help directory, without the
// extension. Further ";" belong to the document's name.
struct HelpIndexLine
{
    QString HelpTitle;
    std::optional<QString> HelpDocument;  // none when the line holds no ";"
};

// Nothing is trimmed: titles are shown and documents looked up as written.
HelpIndexLine ParseHelpIndexLine(QStringView line);

// The lines of an index text. CR LF, a lone CR and a lone LF each end a line,
// as in the editor that shows the text; a line end after the last line adds
// no line, so list entry i and editor line i stay the same line.
QStringList SplitHelpIndexLines(QStringView text);

// The document's file name with ".doc" for the Word form, else ".pdf";
// none when the line names no document.
std::optional<QString> HelpDocumentFileName(QStringView line, bool word);

} // namespace norvane::help
