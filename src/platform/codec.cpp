/*
 * Converts between Windows-1252 bytes and QString with a table for bytes 0x80..0x9F and identity
 * for all other bytes, and picks UTF-16LE, UTF-8 or Windows-1252 for whole files. toUnicode and
 * toByte are inverses over all 256 bytes, which gives the exact round trip. toByte's -1 drives
 * three results: '?' when encoding, the answers of the isCp1252 tests, and the characters that
 * upper-casing leaves alone.
 */
#include "codec.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace norvane::platform {

namespace {

// 0x80..0x9F; the undefined bytes 81, 8D, 8F, 90 and 9D keep their C1 value.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t toUnicode(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return kHighControls[byte - 0x80];
    return byte;
}

// Returns -1 for a character that has no byte in the code page.
int toByte(char16_t c)
{
    // Bytes below 0x80 and from 0xA0 up are their own code point, so 'é' U+00E9 is byte 0xE9.
    // Other characters are searched in the table, which also holds the five C1 values, so U+0081
    // maps back to 0x81.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return int(0x80 + i);
    }
    return -1;
}

} // namespace

QString decodeCp1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray encodeCp1252(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = toByte(text[i].unicode());
        bytes[i] = b < 0 ? '?' : char(b);
    }
    return bytes;
}

QString decodeUtf16Le(QByteArrayView bytes)
{
    // With an odd count, 5 bytes give 2 characters and the fifth byte is never read.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto low = static_cast<uchar>(bytes[2 * i]);
        const auto high = static_cast<uchar>(bytes[2 * i + 1]);
        text[i] = QChar(char16_t(low | high << 8));
    }
    return text;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // hasError() reports any invalid sequence anywhere in the input, including one cut off at the
    // end.
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

DecodedText decodeTextFile(QByteArrayView bytes)
{
    // The UTF-16LE mark is tested first. After a UTF-8 mark is cut off, bytes that fail as UTF-8
    // are read as Windows-1252 without it. For example, "Gr\xFC\xDF" is not UTF-8 and reads as
    // "Grüß".
    if (bytes.startsWith("\xFF\xFE"))
        return {decodeUtf16Le(bytes.sliced(2)), TextEncoding::Utf16Le};
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (std::optional<QString> text = decodeUtf8(bytes))
        return {*std::move(text), TextEncoding::Utf8};
    return {decodeCp1252(bytes), TextEncoding::Windows1252};
}

bool isCp1252(QChar c)
{
    return toByte(c.unicode()) >= 0;
}

bool holdsOnlyCp1252(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return isCp1252(c); });
}

QString upperCp1252(QStringView text)
{
    QString result = text.toString();
    // A character outside the code page is kept even when its upper form lies inside it. 'ÿ'
    // U+00FF becomes U+0178, which is accepted because it is the table entry for byte 0x9F.
    for (QChar &c : result) {
        if (!isCp1252(c))
            continue;
        const QChar upper = c.toUpper();
        if (isCp1252(upper))
            c = upper;
    }
    return result;
}

} // namespace norvane::platform
