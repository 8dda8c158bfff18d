#pragma once

#include <QString>

#include <optional>

namespace norvane::help {

// The help directory: the program directory + "hilfe/", worked out anew on
// every call, so it follows the program directory.
QString HelpDirectory();

// The index file of a topic: help directory + topic + ".txt".
QString HelpFilePath(const QString &topic);

// The Word template that a missing Word document is made from.
QString HelpTemplatePath();

// The index file's text, decoded from Windows-1252, line ends as they are.
// Throws Error "Datei <path> kann nicht geöffnet werden" when it is missing
// or unreadable.
QString ReadHelpIndex(const QString &path);

// Writes text, its lines separated by "\n", with CR LF between the lines and
// none after the last one, in Windows-1252. The old file is replaced only
// once the new one is complete, so a failed save leaves it as it was; only
// where the folder takes no new file but the index itself is writable, it is
// written over in place, and a failure then may leave it cut short.
// Throws Error "Datei <path> kann nicht erstellt werden".
void WriteHelpIndex(const QString &path, QStringView text);

// The file to open for an index line: help directory + document + ".pdf",
// or ".doc" for the Word form, which is first copied from the template when
// it does not exist (an existing one is never replaced). None when the line
// names no document. Whether the copy worked is not looked at: opening a
// missing document fails quietly on the desktop, as it should.
std::optional<QString> PrepareHelpDocument(QStringView line, bool word);

} // namespace norvane::help
