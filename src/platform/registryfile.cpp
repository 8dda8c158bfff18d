#include "registryfile.h"

#include "codec.h"

#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

namespace norvane::platform {

namespace {

enum class Format { Regedit4, Regedit5 };

constexpr QStringView kSignature5 = u"Windows Registry Editor Version 5.00";
constexpr QStringView kSignature4 = u"REGEDIT4";

QString fold(QStringView text)
{
    return text.toString().toCaseFolded();
}

QByteArray encodeUtf16LeWithNul(QStringView text)
{
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

QString truncatedAtNul(QString text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

// regedit 5 writes UTF-16LE with a BOM; hand-made files come as UTF-8, and
// older tools wrote the ANSI code page. A UTF-16 file cut off in the middle
// of a character is damaged; one NUL byte more is padding.
std::optional<QString> decodeFile(QByteArrayView bytes, RegistryFileError &error)
{
    if (bytes.startsWith("\xFF\xFE") && bytes.size() % 2 != 0 && bytes.back() != '\0') {
        error.reason = QStringLiteral("UTF-16-Text endet mitten in einem Zeichen");
        return std::nullopt;
    }
    return decodeTextFile(bytes).text;
}

// Editors of old ended a file with Ctrl-Z, and a file written when the
// system went down can end in NULs; regedit imports such a file all the same.
QStringView withoutEndPadding(QStringView text)
{
    while (!text.isEmpty()
           && (text.back() == QChar(0) || text.back() == QChar(0x1A) || text.back().isSpace()))
        text.chop(1);
    return text;
}

// Hands out the lines of the text one by one, so that a hex list can take
// its continuation lines before the next statement is read.
class LineReader
{
public:
    explicit LineReader(QStringView text) : m_text(text) {}

    std::optional<QStringView> next()
    {
        if (m_pos > m_text.size())
            return std::nullopt;
        qsizetype end = m_text.indexOf(u'\n', m_pos);
        if (end < 0)
            end = m_text.size();
        QStringView line = m_text.sliced(m_pos, end - m_pos);
        m_pos = end + 1;
        ++m_number;
        if (line.endsWith(u'\r'))
            line.chop(1);
        return line;
    }

    // Of the line handed out last, from 1.
    qsizetype number() const { return m_number; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    qsizetype m_number = 0;
};

std::optional<Format> readSignature(LineReader &lines)
{
    while (const std::optional<QStringView> line = lines.next()) {
        const QStringView text = line->trimmed();
        if (text.isEmpty())
            continue;
        if (text == kSignature5)
            return Format::Regedit5;
        if (text == kSignature4)
            return Format::Regedit4;
        return std::nullopt;
    }
    return std::nullopt;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<quint32> parseHex(QStringView digits, qsizetype maxDigits)
{
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | quint32(digit);
    }
    return value;
}

// Takes a quoted string off the front of rest, leaving what follows it.
// Only \\ and \" are escapes, as regedit writes them; any other backslash
// sequence is an error rather than a guess.
std::optional<QString> takeQuoted(QStringView &rest)
{
    if (!rest.startsWith(u'"'))
        return std::nullopt;
    QString text;
    for (qsizetype i = 1; i < rest.size(); ++i) {
        const QChar c = rest[i];
        if (c == u'"') {
            rest = rest.sliced(i + 1);
            return text;
        }
        if (c == u'\\') {
            if (++i == rest.size() || (rest[i] != u'\\' && rest[i] != u'"'))
                return std::nullopt;
        }
        text += rest[i];
    }
    return std::nullopt;
}

// What a line holds before a comment and the blanks in front of it: regedit
// takes a value that a ";" comment follows. Only for data that cannot hold a
// ";" itself.
QStringView withoutComment(QStringView data)
{
    const qsizetype semicolon = data.indexOf(u';');
    if (semicolon >= 0)
        data.truncate(semicolon);
    while (!data.isEmpty() && data.back().isSpace())
        data.chop(1);
    return data;
}

// A byte list may go on over lines that end in "\"; the next line's
// indentation is not part of it, nor is a comment at the end of a line.
QString joinContinuations(QStringView first, LineReader &lines)
{
    QString list = withoutComment(first).toString();
    while (list.endsWith(u'\\')) {
        list.chop(1);
        const std::optional<QStringView> next = lines.next();
        if (!next)
            break;
        list += withoutComment(next->trimmed());
    }
    return list;
}

std::optional<QByteArray> parseByteList(QStringView list)
{
    QByteArray bytes;
    if (list.trimmed().isEmpty())
        return bytes;
    for (const QStringView item : list.tokenize(u',')) {
        const std::optional<quint32> byte = parseHex(item.trimmed(), 2);
        if (!byte)
            return std::nullopt;
        bytes.append(char(*byte));
    }
    return bytes;
}

bool isText(quint32 type)
{
    return type == RegistryValue::String || type == RegistryValue::ExpandString;
}

// A version 5 file gives string bytes as the registry holds them (UTF-16LE);
// REGEDIT4 came from the ANSI registry and gives them in the code page.
QString textOf(QByteArrayView bytes, Format format)
{
    return truncatedAtNul(format == Format::Regedit5 ? decodeUtf16Le(bytes)
                                                     : decodeCp1252(bytes));
}

std::optional<RegistryValue> parseString(QStringView data)
{
    const std::optional<QString> text = takeQuoted(data);
    if (!text || !withoutComment(data).isEmpty())
        return std::nullopt;
    return RegistryValue{RegistryValue::String, encodeUtf16LeWithNul(*text),
                         truncatedAtNul(*text)};
}

std::optional<RegistryValue> parseDword(QStringView digits)
{
    const std::optional<quint32> number = parseHex(withoutComment(digits), 8);
    if (!number)
        return std::nullopt;
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian(*number, data.data());
    return RegistryValue{RegistryValue::DWord, data, {}};
}

// rest follows "hex": either ":list" or "(type):list".
std::optional<RegistryValue> parseHexData(QStringView rest, LineReader &lines, Format format)
{
    quint32 type = RegistryValue::Binary;
    if (rest.startsWith(u'(')) {
        const qsizetype close = rest.indexOf(u')');
        const std::optional<quint32> number =
                close < 0 ? std::nullopt : parseHex(rest.sliced(1, close - 1), 8);
        if (!number)
            return std::nullopt;
        type = *number;
        rest = rest.sliced(close + 1);
    }
    if (!rest.startsWith(u':'))
        return std::nullopt;
    const std::optional<QByteArray> bytes =
            parseByteList(joinContinuations(rest.sliced(1), lines));
    if (!bytes)
        return std::nullopt;
    return RegistryValue{type, *bytes, isText(type) ? textOf(*bytes, format) : QString()};
}

std::optional<RegistryValue> parseData(QStringView data, LineReader &lines, Format format)
{
    if (data.startsWith(u'"'))
        return parseString(data);
    if (data.startsWith(u"dword:", Qt::CaseInsensitive))
        return parseDword(data.sliced(6));
    if (data.startsWith(u"hex", Qt::CaseInsensitive))
        return parseHexData(data.sliced(3), lines, format);
    return std::nullopt;
}

struct KeyHeader
{
    QString path;  // case-folded
    bool deletion = false;
};

std::optional<KeyHeader> parseKeyHeader(QStringView line)
{
    if (!line.startsWith(u'[') || !line.endsWith(u']') || line.size() < 2)
        return std::nullopt;
    QStringView path = line.sliced(1, line.size() - 2);
    KeyHeader header;
    if (path.startsWith(u'-')) {
        header.deletion = true;
        path = path.sliced(1);
    }
    for (const QStringView part : path.tokenize(u'\\')) {
        if (part.isEmpty())
            return std::nullopt;
    }
    header.path = fold(path);
    return header;
}

struct ValueLine
{
    QString name;                        // case-folded, empty for "@"
    std::optional<RegistryValue> value;  // nullopt for a deletion
};

std::optional<ValueLine> parseValueLine(QStringView line, LineReader &lines, Format format)
{
    ValueLine entry;
    if (line.startsWith(u'@')) {
        line = line.sliced(1);
    } else {
        const std::optional<QString> name = takeQuoted(line);
        if (!name)
            return std::nullopt;
        entry.name = fold(*name);
    }
    line = line.trimmed();
    if (!line.startsWith(u'='))
        return std::nullopt;
    line = line.sliced(1).trimmed();
    if (withoutComment(line) == u"-")
        return entry;
    entry.value = parseData(line, lines, format);
    if (!entry.value)
        return std::nullopt;
    return entry;
}

} // namespace

std::optional<RegistryFile> RegistryFile::load(const QString &path, RegistryFileError *error)
{
    RegistryFileError ignored;
    RegistryFileError &why = error ? *error : ignored;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = {0, file.errorString()};
        return std::nullopt;
    }
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        why = {0, file.errorString()};
        return std::nullopt;
    }
    return parse(contents, error);
}

std::optional<RegistryFile> RegistryFile::parse(QByteArrayView contents, RegistryFileError *error)
{
    RegistryFileError ignored;
    RegistryFileError &why = error ? *error : ignored;
    why = {};
    const std::optional<QString> text = decodeFile(contents, why);
    if (!text)
        return std::nullopt;
    const QStringView content = withoutEndPadding(*text);
    if (content.trimmed().isEmpty()) {
        why.reason = QStringLiteral("Datei ist leer");
        return std::nullopt;
    }
    LineReader lines(content);
    const std::optional<Format> format = readSignature(lines);
    if (!format) {
        why = {lines.number(), QStringLiteral("keine Kopfzeile „%1“ oder „%2“").arg(kSignature5, kSignature4)};
        return std::nullopt;
    }

    // A statement at fault is named by its first line, also when it went on
    // over more.
    qsizetype lineNumber = 0;
    const auto fail = [&why, &lineNumber](const QString &reason, QStringView line) {
        why = {lineNumber, reason + QStringLiteral(": ") + line.toString()};
        return std::nullopt;
    };
    RegistryFile file;
    bool inSection = false;
    std::optional<QString> currentKey;  // none in a [-key] section: its values go nowhere
    while (const std::optional<QStringView> next = lines.next()) {
        const QStringView line = next->trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        lineNumber = lines.number();

        if (line.startsWith(u'[')) {
            const std::optional<KeyHeader> header = parseKeyHeader(line);
            if (!header)
                return fail(QStringLiteral("Schlüssel nicht lesbar"), line);
            inSection = true;
            if (header->deletion) {
                file.removeKey(header->path);
                currentKey.reset();
            } else {
                file.addKey(header->path);
                currentKey = header->path;
            }
            continue;
        }

        if (!inSection)
            return fail(QStringLiteral("Wert vor dem ersten Schlüssel"), line);
        const std::optional<ValueLine> entry = parseValueLine(line, lines, *format);
        if (!entry)
            return fail(QStringLiteral("Wert nicht lesbar"), line);
        if (!currentKey)
            continue;
        QHash<QString, RegistryValue> &values = file.m_keys[*currentKey].values;
        if (entry->value)
            values.insert(entry->name, *entry->value);
        else
            values.remove(entry->name);
    }
    return file;
}

bool RegistryFile::hasKey(QStringView keyPath) const
{
    const QString path = fold(keyPath);
    return m_keys.contains(path) || hasSubkeys(path);
}

std::optional<RegistryValue> RegistryFile::value(QStringView keyPath, QStringView name) const
{
    const auto key = m_keys.constFind(fold(keyPath));
    if (key == m_keys.cend())
        return std::nullopt;
    const auto value = key->values.constFind(fold(name));
    if (value == key->values.cend())
        return std::nullopt;
    return *value;
}

void RegistryFile::addKey(const QString &path)
{
    if (!m_keys.contains(path))
        m_keys.insert(path, Key());
}

// The parent stays, as it does in the registry, even when nothing else
// named it.
void RegistryFile::removeKey(const QString &path)
{
    bool removed = m_keys.remove(path) > 0;
    const QString prefix = path + u'\\';
    for (auto it = m_keys.lowerBound(prefix); it != m_keys.end() && it.key().startsWith(prefix);) {
        it = m_keys.erase(it);
        removed = true;
    }
    const qsizetype separator = path.lastIndexOf(u'\\');
    if (removed && separator > 0)
        addKey(path.left(separator));
}

// Looks right behind path + "\": a sibling such as "path 2" sorts between
// path and its subkeys.
bool RegistryFile::hasSubkeys(const QString &path) const
{
    const QString prefix = path + u'\\';
    const auto it = m_keys.lowerBound(prefix);
    return it != m_keys.cend() && it.key().startsWith(prefix);
}

QString registryFilePath()
{
    const QString path = qEnvironmentVariable("NORVANE_REGISTRY");
    return path.isEmpty() ? QStringLiteral("/etc/norvane/registry.reg") : path;
}

} // namespace norvane::platform
