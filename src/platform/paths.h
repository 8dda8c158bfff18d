#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace norvane::platform {

// The directory the program's own files sit in, ending with "/": the value of
// NORVANE_DIR when it is set, else the directory of the executable.
QString programDirectory();

// Maps a path as the family writes it (with "\" or "/") to one the file system
// takes. There is none for a text that Windows would refuse as a path because
// it holds a wildcard or a NUL: "?" is what a registry lookup gives for a key
// that is missing, and a path built on it must fail like it does on Windows
// instead of naming a file called "?History.dat".
std::optional<QString> fsPath(QStringView text);

// Index of the last "/" or "\" in text, or -1.
qsizetype lastSeparator(QStringView text);

// The file-system path as Windows would find it: the path itself when it
// exists, else the path whose components match it without regard to case
// (the first in name order where several do), else the path unchanged.
// Names that the settings give in capitals (a machine list caption, a file
// name typed at the machine) then find the files they name.
QString findCaseInsensitive(const QString &path);

// Whether a file name matches a pattern as Windows matches it: "*" stands for
// any run of characters, "?" for one, and letters match in either case. A
// pattern ending in "." matches only names without an extension ("*." lists
// those), and one ending in ".*" also matches a name without one ("*.*" is
// every file).
bool matchesFilePattern(QStringView name, QStringView pattern);

// The patterns of a file dialog's filter text such as "Eigene (*.nc)": those
// in its last brackets, separated by blanks or ";". A text without brackets
// is a pattern list of its own.
QStringList filterPatterns(QStringView filter);

// Opens a plain file for reading and returns its descriptor, or -1 when the
// path names nothing that opens or something other than a plain file: a
// folder opens for reading on Linux where Windows refuses it, and opening a
// FIFO would block.
int openPlainFileForReading(const QString &path);

} // namespace norvane::platform
