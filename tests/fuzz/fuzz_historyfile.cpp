// The history over any file: its lines and their fields, then the history
// window's list loaded, an entry taken out, written back, loaded again and
// purged. Once written, a list reads back as it was written.

#include "history/historyfile.h"
#include "require.h"
#include "support/scratchdir.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

using namespace norvane;
using namespace norvane::history;
using norvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Made once per process and shared by every input, so each run overwrites the same History.dat
    // rather than creating a new folder.
    static const test::ScratchDir dir;
    const QString historyDir = dir.path();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    // Every count below is checked against this split of the raw bytes, so Load must split the
    // file the same way for the check at 118 to hold.
    const QStringList lines = SplitHistoryLines(bytes);
    for (const QString &line : lines) {
        require(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')), "a line holds no line end");
        // The filter results are dropped: here only a crash or a sanitizer finding counts.
        for (HistoryFilter filter : {HistoryFilter::Alle, HistoryFilter::NC, HistoryFilter::GEO})
            MatchesFilter(line, filter);
        const HistoryEntry entry = ParseHistoryLine(line, historyDir);
        IsNcType(entry.Typ);
        IsGeoType(entry.Typ);
        require(FolderOf(entry.FullPath()).size() <= entry.FullPath().size(), "a folder is part of its path");
        GeometryArgument(entry.FullPath());
    }

    dir.write(QStringLiteral("History.dat"), bytes);
    HistoryFile filtered;
    // A list loaded through the NC filter holds only part of the file, so Save must answer Stale
    // and leave the file as it was.
    require(filtered.Load(historyDir, HistoryFilter::NC), "the history file loads");
    require(filtered.Save(historyDir) == HistoryFile::Rewrite::Stale, "a filtered list is never written back");

    HistoryFile history;
    require(history.Load(historyDir, HistoryFilter::Alle), "the history file loads");
    require(history.Entries().size() == lines.size(), "the whole list shows every line");
    const qsizetype shown = history.Entries().size();
    // Skipped on an empty list; size % shown always lands in 0..shown-1, e.g. 10 input bytes over
    // 4 entries removes entry 2.
    if (shown > 0)
        history.Remove(size % shown);
    require(history.Save(historyDir) == HistoryFile::Rewrite::Written, "an unchanged file is written");

    require(history.Load(historyDir, HistoryFilter::Alle), "the written file loads");
    // qMax keeps the expected count at 0 for an empty file, where nothing was removed.
    require(history.Entries().size() == qMax<qsizetype>(shown - 1, 0), "the rest of the list is written");
    require(history.Purge(historyDir) == HistoryFile::Rewrite::Written, "an unchanged file is purged");
    HistoryFile reread;
    require(reread.Load(historyDir, HistoryFilter::Alle), "the purged file loads");
    // The reread must equal the list that Purge was run on, entry for entry.
    require(reread.Entries() == history.Entries(), "a written list reads back as written");
    return 0;
}
