/*
 * Lists the machine profiles for a directory prefix and turns their names into list captions.
 * FindMachineEntries builds the pattern DirMachine + "*.mfi", takes its directory from
 * MachineDirectory and its name part after the last separator, and keeps each entry there that
 * MatchesWildcard accepts. MachineCaption turns such an entry name into the text shown.
 */
#include "machinelist.h"

#include "platform/codec.h"
#include "platform/paths.h"

#include <QDirIterator>

namespace norvane::station {

std::optional<QString> MachineDirectory(const QString &DirMachine)
{
    const qsizetype split = platform::lastSeparator(DirMachine);
    // The separator stays in the result: "/nc/Masch" splits at 3 and gives "/nc/".
    return split < 0 ? std::optional<QString>(QStringLiteral("."))
                     : platform::fsPath(QStringView(DirMachine).first(split + 1));
}

QStringList FindMachineEntries(const QString &DirMachine)
{
    const QString pattern = DirMachine + QStringLiteral("*.mfi");
    // A lastSeparator result of -1 slices from 0, so the whole pattern is the name part.
    const QStringView namePattern = QStringView(pattern).sliced(platform::lastSeparator(pattern) + 1);
    const auto dir = MachineDirectory(DirMachine);
    if (!dir)
        return {};

    QStringList names;
    // Hidden and system entries are included, so the list matches what a Windows file search
    // finds.
    QDirIterator it(*dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (MatchesWildcard(name, namePattern))
            names << name;
    }
    return names;
}

QString MachineCaption(const QString &entryName)
{
    const QString upper = platform::upperCp1252(entryName);
    // Only the first ".MFI" counts: "A.MFI.MFI" gives "A"; a name without it gives an empty
    // caption.
    const qsizetype end = upper.indexOf(QLatin1String(".MFI"));
    return end < 0 ? QString() : upper.first(end);
}

bool MatchesWildcard(QStringView name, QStringView pattern)
{
    // Greedy match with one backtrack point, enough for "*" and "?".
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size()
                   && (pattern[p] == QLatin1Char('?')
                       || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // Backtrack: the last "*" takes one more character of the name. For "Masch*.mfi" and
            // "Masch1.mfi", the "." first fails against "1", then the star absorbs "1" and the
            // rest matches.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" accepts "ab".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace norvane::station
