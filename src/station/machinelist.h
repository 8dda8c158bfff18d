#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace norvane::station {

// The entries that match DirMachine + "*.mfi", as a Windows file search finds
// them: every kind of entry (directories and hidden files too), names compared
// without regard to case, "*" and "?" as wildcards. DirMachine is a prefix, so
// "/nc/Masch" searches "/nc/" for "Masch*.mfi". Directory order; an empty
// list when the directory does not exist.
QStringList FindMachineEntries(const QString &DirMachine);

// The directory that FindMachineEntries searches: DirMachine up to its last
// separator, "." without one; nullopt for a text that names no directory.
std::optional<QString> MachineDirectory(const QString &DirMachine);

// The list caption of an entry: the name upper-cased, up to its first ".MFI".
QString MachineCaption(const QString &entryName);

// Windows wildcard match of a name: "*" any run, "?" any one character, no
// regard to case.
bool MatchesWildcard(QStringView name, QStringView pattern);

} // namespace norvane::station
