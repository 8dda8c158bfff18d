// The registry file over any file: parsing, lookups of the keys the file
// names and of the family's key, and the string reads the program makes,
// which load the file the way the program does.

#include "config/ncregistry.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/registryfile.h"
#include "require.h"
#include "support/scratchdir.h"
#include "support/warninglog.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace norvane;
using norvane::fuzz::require;

namespace {

constexpr qsizetype MaxKeys = 32;

const QString FamilyKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Telvar\\Path");

void look(const platform::RegistryFile &registry, const QString &key, const QString &name)
{
    const std::optional<platform::RegistryValue> value = registry.value(key, name);
    if (!value)
        return;
    require(registry.hasKey(key), "a key with a value exists");
    require(!value->text.contains(QChar(0)), "a text ends at its first NUL");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const test::ScratchDir dir;
    // What the reads say goes here, not to the fuzzer's log.
    static test::WarningLog log;
    static const bool pointed = qputenv("NORVANE_REGISTRY", dir.path(QStringLiteral("registry.reg")).toLocal8Bit());
    Q_UNUSED(pointed);

    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<platform::RegistryFile> registry = platform::RegistryFile::parse(bytes);
    if (registry) {
        QStringList keys{FamilyKey};
        const QString text = platform::decodeCp1252(bytes);
        for (const QStringView line : QStringView(text).tokenize(QLatin1Char('\n'))) {
            const QStringView header = line.trimmed();
            if (header.startsWith(QLatin1Char('[')) && header.size() >= 2 && keys.size() < MaxKeys)
                keys << header.sliced(1, header.size() - 2).toString();
        }
        for (const QString &key : keys) {
            registry->hasKey(key);
            look(*registry, key, QString());
            look(*registry, key, QStringLiteral("Main"));
        }
    }

    // The program's own reads, through the file.
    dir.write(QStringLiteral("registry.reg"), bytes);
    for (const QString &path : {QStringLiteral("\\Software\\Telvar\\Path\\Main"), QStringLiteral("\\Software\\Telvar\\Path\\")}) {
        QString value = QStringLiteral("unchanged");
        log.lines.clear();
        try {
            NCRegistry::ReadRegString(path, value);
        } catch (const Error &) {
            require(value == QLatin1String("unchanged"), "a failed read leaves the value as it was");
        }
        require(log.lines.size() <= 1, "a read says at most one line");
        if (value == QLatin1String("?"))
            require(log.lines.size() == 1, "a key that reads as missing is said");
    }
    return 0;
}
