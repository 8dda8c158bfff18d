// The help index over any file: its lines and their titles and documents,
// and saving the index text the way the help window's edit mode does.

#include "help/helpfiles.h"
#include "help/helpindex.h"
#include "platform/codec.h"
#include "require.h"
#include "support/scratchdir.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

using namespace norvane;
using namespace norvane::help;
using norvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const test::ScratchDir dir;
    const QString text = platform::decodeCp1252(QByteArrayView(data, qsizetype(size)));

    const QStringList lines = SplitHelpIndexLines(text);
    for (const QString &line : lines) {
        require(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), "a line holds no line end");
        const HelpIndexLine parsed = ParseHelpIndexLine(line);
        const QString joined = parsed.HelpDocument ? parsed.HelpTitle + QLatin1Char(';') + *parsed.HelpDocument
                                                   : parsed.HelpTitle;
        require(joined == line, "title and document make up the line");
        require(HelpDocumentFileName(line, false).has_value() == parsed.HelpDocument.has_value(),
                "a line names a document exactly when it holds a ';'");
        HelpDocumentFileName(line, true);
    }

    // The edit mode hands over the editor's text, lines separated by LF.
    QString edited = text;
    edited.remove(QLatin1Char('\r'));
    const QString path = dir.path(QStringLiteral("index.txt"));
    WriteHelpIndex(path, edited);
    const QString saved = ReadHelpIndex(path);
    require(saved == QString(edited).replace(QLatin1Char('\n'), QStringLiteral("\r\n")), "the index saves as edited");
    require(SplitHelpIndexLines(saved) == SplitHelpIndexLines(edited), "a saved index lists the same lines");
    return 0;
}
