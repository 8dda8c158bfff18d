// The INI reader over any file: parsing, then lookups of the names the
// program asks for and of the names the file itself holds, with the number
// texts that the program reads from its INI files.

#include "config/inifile.h"
#include "config/numbertext.h"
#include "platform/codec.h"
#include "require.h"

#include <QByteArrayView>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace norvane;
using norvane::fuzz::require;

namespace {

// Enough names from the file to reach every kind of line without making a
// long input quadratic.
constexpr qsizetype MaxNames = 64;

void look(const config::IniFile &ini, QStringView section, QStringView key)
{
    const std::optional<QString> value = ini.value(section, key);
    if (!value)
        return;
    require(!value->contains(QLatin1Char('\n')), "a value ends with its line");
    require(!value->contains(QChar(0)), "a value ends at its first NUL");
    config::ConvertNumberText(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));
    const config::IniFile ini = config::IniFile::parse(bytes);

    static const QStringList known[] = {
        {"path", "main"}, {"path", "inbox"}, {"path", "outbox"}, {"path", "machine"},
        {"main", "port"}, {"main", "maschine"}, {"contact", "email"}, {"contact", "www"},
    };
    for (const QStringList &pair : known)
        look(ini, pair[0], pair[1]);

    // Every name as written, so that each section and key is looked up once.
    const QString text = platform::decodeCp1252(bytes);
    QString section;
    qsizetype names = 0;
    for (QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
        if (++names > MaxNames)
            break;
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.sliced(1, line.size() - 2).toString();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        look(ini, section, eq < 0 ? line : line.first(eq));
    }
    return 0;
}
