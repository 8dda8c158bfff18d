/*
 * Turns text into machine-profile records. profileRecord lays one string out as a 256-byte record.
 * profileFromText checks a UTF-8 text line by line, appends one record per line and stops at the
 * first line that breaks a rule. profileFromLines joins the records of the strings it is given,
 * with no check beyond profileRecord's assertion.
 */
#include "profiletext.h"

#include "platform/codec.h"

namespace norvane::tools {

QByteArray profileRecord(const QString &text)
{
    const QByteArray encoded = platform::encodeCp1252(text);
    Q_ASSERT(encoded.size() <= 255);
    // The zero bytes are the padding, and replace overwrites only bytes 1 to the text's length, so
    // the size stays 256: "G0" gives 2, 'G', '0' and 253 zeros.
    QByteArray record(256, '\0');
    record[0] = char(encoded.size());
    record.replace(1, encoded.size(), encoded);
    return record;
}

namespace {

// The first character of text that Windows-1252 lacks, a pair of
// surrogates as one; empty when there is none.
QString firstOutsideCp1252(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!platform::isCp1252(text[i]))
            return text.sliced(i, text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1).toString();
    }
    return QString();
}

} // namespace

ProfileText profileFromText(const QByteArray &utf8Text)
{
    QByteArray text = utf8Text;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // Only one final LF is dropped, so a closing line break adds no empty record, while "a\n\nb"
    // still gives three records, the middle one of length 0.
    if (text.endsWith('\n'))
        text.chop(1);
    ProfileText profile;
    if (text.isEmpty())
        return profile;
    int lineNo = 0;
    for (QByteArray line : text.split('\n')) {
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        // A profile holds Windows-1252; a character written as "?" would
        // change the profile without a word.
        const std::optional<QString> decoded = platform::decodeUtf8(line);
        if (!decoded) {
            profile.error = QStringLiteral("line %1 is not UTF-8 (a Windows-1252 text? "
                                           "iconv -f WINDOWS-1252 -t UTF-8 converts it)")
                                    .arg(lineNo);
            // bytes keeps the records of the lines before this one, so callers look at error
            // first.
            return profile;
        }
        const QString &record = *decoded;
        if (const QString c = firstOutsideCp1252(record); !c.isEmpty()) {
            // toUcs4 joins a surrogate pair into one code point, printed in upper-case hex of at
            // least four digits, such as U+0101 or U+1F600.
            profile.error = QStringLiteral("line %1 holds \"%2\" (U+%3), which Windows-1252 lacks")
                                    .arg(QString::number(lineNo), c,
                                         QString::number(c.toUcs4().value(0), 16).toUpper().rightJustified(4, u'0'));
            return profile;
        }
        // Checked here because profileRecord only asserts the limit; at one byte per character
        // this allows 255 characters.
        if (platform::encodeCp1252(record).size() > 255) {
            profile.error = QStringLiteral("line %1 is longer than 255 bytes").arg(lineNo);
            return profile;
        }
        profile.bytes += profileRecord(record);
    }
    return profile;
}

QByteArray profileFromLines(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += profileRecord(line);
    return bytes;
}

} // namespace norvane::tools
