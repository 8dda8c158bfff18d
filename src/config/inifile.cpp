#include "inifile.h"

#include "platform/codec.h"
#include "platform/paths.h"

#include <QFile>

namespace norvane::config {

namespace {

bool isProfileSpace(QChar c)
{
    // Ctrl-Z counts as white space too: old editors end files with it.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
        || c == QLatin1Char('\v') || c == QLatin1Char('\f') || c == QChar(0x1A);
}

QStringView trimmed(QStringView s)
{
    while (!s.isEmpty() && isProfileSpace(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isProfileSpace(s.back()))
        s.chop(1);
    return s;
}

QStringView unquoted(QStringView s)
{
    if (s.size() >= 2 && (s.front() == QLatin1Char('"') || s.front() == QLatin1Char('\''))
        && s.back() == s.front())
        return s.sliced(1, s.size() - 2);
    return s;
}

// Notepad saves "Unicode" as UTF-16LE with a byte-order mark. The profile
// functions that the family's programs call read such a file and hand its
// text over in the ANSI code page, so a character that Windows-1252 lacks
// arrives as "?" there too.
QString decodeText(QByteArrayView contents)
{
    platform::DecodedText decoded = platform::decodeTextFile(contents);
    if (decoded.encoding == platform::TextEncoding::Utf16Le)
        return platform::decodeCp1252(platform::encodeCp1252(decoded.text));
    return std::move(decoded.text);
}

// The profile functions hand a value over as a C string, so it ends at its
// first NUL: a file padded with NULs after a crash keeps its values.
QStringView beforeNul(QStringView s)
{
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.first(nul);
}

} // namespace

std::optional<IniFile> IniFile::load(const QString &path)
{
    QFile file(platform::findCaseInsensitive(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll());
}

IniFile IniFile::parse(QByteArrayView contents)
{
    IniFile ini;
    const QString text = decodeText(contents);
    // Lines before the first header belong to a section without a name,
    // which no lookup by name reaches.
    ini.m_sections.append(Section{});
    for (QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
        line = trimmed(line);
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (close > 0) {
                ini.m_sections.append(Section{trimmed(line.sliced(1, close - 1)).toString(), {}});
                continue;
            }
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        Entry entry;
        if (eq < 0) {
            entry.key = line.toString();
        } else {
            entry.key = trimmed(line.first(eq)).toString();
            entry.value = unquoted(trimmed(beforeNul(line.sliced(eq + 1)))).toString();
        }
        ini.m_sections.last().entries.append(entry);
    }
    return ini;
}

std::optional<QString> IniFile::value(QStringView section, QStringView key) const
{
    for (const Section &s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const Entry &e : s.entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace norvane::config
