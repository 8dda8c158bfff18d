#pragma once

#include <QString>

namespace norvane::NCRegistry {

// The module's variables. Callers set the INI file and section before they
// read, and RegRoot before they build a registry path from it.
inline QString RegRoot = QStringLiteral("\\Software\\Telvar\\");
inline QString IniBase;
inline QString IniSection;
inline QString IniDir;  // ends with a separator: the program directory

// What the registry readers give for a key that cannot be opened.
inline const QString MissingKey = QStringLiteral("?");

// Reads a string value below HKEY_LOCAL_MACHINE. Path is key + "\" + value
// name; an empty value name reads the key's default value. A key below
// Software that the registry file has only below Software\WOW6432Node is
// read there. A key that cannot be opened gives "?", a missing value the
// empty text, each with a line on standard error that names the registry
// file and the reason (for a file that does not parse, the line at fault);
// an empty path leaves Value as it was. A value that is not a string throws
// Error ("Ungültiger Datentyp für '<name>'") and leaves Value as it was.
void ReadRegString(const QString &Path, QString &Value);

// The file that the INI readers read now, IniDir + IniBase + ".ini", as they
// find it (config::IniFile::load): for what is said about it.
QString IniFileName();

// The key's text in IniDir + IniBase + ".ini", section IniSection; empty when
// the file, the section or the key is missing.
void IniReadString(const QString &Key, QString &Value);

// The key's value as a number text; 0 when missing or not a number.
qint32 IniReadInteger(const QString &Key);

} // namespace norvane::NCRegistry
