#include "ncregistry.h"

#include "config/inifile.h"
#include "config/numbertext.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/registryfile.h"

namespace norvane::NCRegistry {

namespace {

const QString kLocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");

std::optional<QString> readIni(const QString &key)
{
    const auto path = platform::fsPath(IniDir + IniBase + QStringLiteral(".ini"));
    if (!path)
        return std::nullopt;
    const auto ini = config::IniFile::load(*path);
    if (!ini)
        return std::nullopt;
    return ini->value(IniSection, key);
}

} // namespace

void ReadRegString(const QString &Path, QString &Value)
{
    if (Path.isEmpty())
        return;

    const qsizetype split = Path.lastIndexOf(QLatin1Char('\\'));
    QStringView key = split < 0 ? QStringView() : QStringView(Path).first(split);
    const QStringView name = QStringView(Path).sliced(split + 1);
    if (key.startsWith(QLatin1Char('\\')))
        key = key.sliced(1);
    const QString keyPath = key.isEmpty() ? kLocalMachine : kLocalMachine + QLatin1Char('\\') + key.toString();

    const auto registry = platform::RegistryFile::load(platform::registryFilePath());
    if (!registry || !registry->hasKey(keyPath)) {
        Value = MissingKey;
        return;
    }
    const auto value = registry->value(keyPath, name);
    if (!value) {
        Value.clear();
        return;
    }
    if (value->type == platform::RegistryValue::String
        || value->type == platform::RegistryValue::ExpandString) {
        Value = value->text;
        return;
    }
    // A value without data reads as empty text whatever its type; only data
    // that is not text is an error.
    if (value->data.size() <= 1) {
        Value.clear();
        return;
    }
    throw Error(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
}

void IniReadString(const QString &Key, QString &Value)
{
    Value = readIni(Key).value_or(QString());
}

qint32 IniReadInteger(const QString &Key)
{
    const auto text = readIni(Key);
    if (!text)
        return 0;
    const config::NumberText number = config::ConvertNumberText(*text);
    return number.ok ? number.value : 0;
}

} // namespace norvane::NCRegistry
