#include "profiletext.h"

#include "platform/codec.h"

namespace norvane::tools {

QByteArray profileRecord(const QString &text)
{
    const QByteArray encoded = platform::encodeCp1252(text);
    Q_ASSERT(encoded.size() <= 255);
    QByteArray record(256, '\0');
    record[0] = char(encoded.size());
    record.replace(1, encoded.size(), encoded);
    return record;
}

ProfileText profileFromText(const QByteArray &utf8Text)
{
    QByteArray text = utf8Text;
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
        const QString record = QString::fromUtf8(line);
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
