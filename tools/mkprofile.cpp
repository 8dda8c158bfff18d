// mkprofile: writes a machine profile (.mfi) from a text file, one record per
// line. The text file is UTF-8 and holds only characters that Windows-1252
// has; a line may not be longer than 255 bytes once converted. A text that
// breaks a rule is refused with the line at fault, and nothing is written.
//
//   mkprofile <profile.txt> <profile.mfi>

#include "profiletext.h"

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
    const norvane::tools::ProfileText profile = norvane::tools::profileFromText(in.readAll());
    if (!profile.error.isEmpty())
        return fail(in.fileName() + QStringLiteral(": ") + profile.error);

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(profile.bytes) != profile.bytes.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    return 0;
}
