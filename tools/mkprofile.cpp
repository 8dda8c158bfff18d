// mkprofile: writes a machine profile (.mfi) from a text file, one record per
// line. A profile is a file of 256-byte records: a length byte, the text in
// Windows-1252, and padding. The text file is UTF-8; a line may not be longer
// than 255 bytes once converted.
//
//   mkprofile <profile.txt> <profile.mfi>

#include "platform/codec.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdio>

namespace {

int fail(const QString &message)
{
    std::fprintf(stderr, "mkprofile: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3)
        return fail(QStringLiteral("usage: mkprofile <profile.txt> <profile.mfi>"));

    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(in.fileName(), in.errorString()));
    QByteArray text = in.readAll();
    if (text.endsWith('\n'))
        text.chop(1);

    QByteArray profile;
    int lineNo = 0;
    // An empty text is a profile without records, not one empty record.
    const QList<QByteArray> lines = text.isEmpty() ? QList<QByteArray>() : text.split('\n');
    for (QByteArray line : lines) {
        ++lineNo;
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray record = norvane::platform::encodeCp1252(QString::fromUtf8(line));
        if (record.size() > 255)
            return fail(QStringLiteral("%1:%2: line longer than 255 bytes").arg(in.fileName()).arg(lineNo));
        QByteArray padded(256, '\0');
        padded[0] = char(record.size());
        padded.replace(1, record.size(), record);
        profile += padded;
    }

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(profile) != profile.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    return 0;
}
