/*
 * Locates the help folder beside the program, reads and writes the help index in Windows-1252, and
 * prepares a help document's path. A missing Word document is created from the template.
 */
#include "helpfiles.h"

#include "help/helpindex.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/paths.h"

#include <QFile>
#include <QSaveFile>

namespace norvane::help {

namespace {

Error cannotOpen(const QString &path)
{
    return Error(QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(path));
}

Error cannotCreate(const QString &path)
{
    return Error(QStringLiteral("Datei %1 kann nicht erstellt werden").arg(path));
}

} // namespace

QString HelpDirectory()
{
    return platform::programDirectory() + QStringLiteral("hilfe/");
}

QString HelpFilePath(const QString &topic)
{
    return HelpDirectory() + topic + QStringLiteral(".txt");
}

QString HelpTemplatePath()
{
    return HelpDirectory() + QStringLiteral("_Vorlage.doc");
}

QString ReadHelpIndex(const QString &path)
{
    const std::optional<QString> file = platform::fsPath(path);
    // A name without a file-system path is reported as a file that cannot be opened.
    if (!file)
        throw cannotOpen(path);
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly))
        throw cannotOpen(path);
    const QByteArray bytes = in.readAll();
    // A read failure after opening gets the same message.
    if (in.error() != QFileDevice::NoError)
        throw cannotOpen(path);
    return platform::decodeCp1252(bytes);
}

void WriteHelpIndex(const QString &path, QStringView text)
{
    const std::optional<QString> file = platform::fsPath(path);
    if (!file)
        throw cannotCreate(path);
    QString lines = text.toString();
    // Lines are stored with CR LF ends.
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QSaveFile out(*file);
    // An installed station may open up the index alone, not its folder: then
    // no new file can take the old one's place, and the index is written over
    // in place instead.
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        throw cannotCreate(path);
    const QByteArray bytes = platform::encodeCp1252(lines);
    // A short write and a failed commit both count as the file not being created.
    if (out.write(bytes) != bytes.size() || !out.commit())
        throw cannotCreate(path);
}

std::optional<QString> PrepareHelpDocument(QStringView line, bool word)
{
    const std::optional<QString> name = HelpDocumentFileName(line, word);
    // A line that names no document gives no document.
    if (!name)
        return std::nullopt;
    const std::optional<QString> document = platform::fsPath(HelpDirectory() + *name);
    if (!document)
        return std::nullopt;
    // This applies only to a missing Word document; a failed copy is ignored, and the path is
    // returned all the same.
    if (word && !QFile::exists(*document)) {
        if (const std::optional<QString> wordTemplate = platform::fsPath(HelpTemplatePath()))
            QFile::copy(*wordTemplate, *document);  // never replaces a file
    }
    return document;
}

} // namespace norvane::help
