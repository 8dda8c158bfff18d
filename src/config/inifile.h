#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace norvane::config {

// An INI file read the way the Windows profile functions read it, since the
// family's INI files are written for them: sections and keys compared without
// regard to case, blanks and tabs around names and values dropped, a value in
// matching single or double quotes taken without them, ";" lines ignored, and
// of two equal sections or keys the first one wins, a value ends at a NUL.
// The file is read as platform::decodeTextFile reads it (Windows-1252, UTF-8,
// UTF-16LE after a byte-order mark), with CR LF or LF line ends.
class IniFile
{
public:
    // The file is found as Windows finds it, whatever the case of its name
    // (a station copied from Windows or DOS has MAIN.INI); a file of exactly
    // that name wins. nullopt when none exists or it cannot be read.
    static std::optional<IniFile> load(const QString &path);
    static IniFile parse(QByteArrayView contents);

    // nullopt when the section or the key is missing.
    std::optional<QString> value(QStringView section, QStringView key) const;

private:
    struct Entry
    {
        QString key;
        QString value;
    };
    struct Section
    {
        QString name;
        QList<Entry> entries;
    };
    QList<Section> m_sections;
};

} // namespace norvane::config
