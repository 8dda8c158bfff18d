#include "ncregistry.h"

#include "config/inifile.h"
#include "config/numbertext.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/registryfile.h"

#include <QDebug>

namespace norvane::NCRegistry {

namespace {

const QString kLocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kSoftware = kLocalMachine + QStringLiteral("\\Software\\");
const QString kWow64Node = QStringLiteral("WOW6432Node\\");

// Whoever sets the station up learns why the family's directory reads as
// "?" or empty; the operator's windows show no more than on Windows.
void report(const QString &text)
{
    qWarning().noquote() << text;
}

// On 64-bit Windows the family's 32-bit programs find their key below
// Software\WOW6432Node, so an export from such a station names it there.
// Read as the same key when the file does not have the plain one.
std::optional<QString> presentKey(const platform::RegistryFile &registry, const QString &keyPath)
{
    if (registry.hasKey(keyPath))
        return keyPath;
    if (!keyPath.startsWith(kSoftware, Qt::CaseInsensitive))
        return std::nullopt;
    const QString redirected = keyPath.first(kSoftware.size()) + kWow64Node + keyPath.sliced(kSoftware.size());
    if (registry.hasKey(redirected))
        return redirected;
    return std::nullopt;
}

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

    const QString file = platform::registryFilePath();
    platform::RegistryFileError error;
    const auto registry = platform::RegistryFile::load(file, &error);
    if (!registry) {
        report(error.line > 0 ? QStringLiteral("%1:%2: %3").arg(file, QString::number(error.line), error.reason)
                              : QStringLiteral("%1: %2").arg(file, error.reason));
        Value = MissingKey;
        return;
    }
    const std::optional<QString> present = presentKey(*registry, keyPath);
    if (!present) {
        report(QStringLiteral("%1: kein Schlüssel %2").arg(file, keyPath));
        Value = MissingKey;
        return;
    }
    const auto value = registry->value(*present, name);
    if (!value) {
        report(QStringLiteral("%1: kein Wert „%2“ in %3")
                       .arg(file, name.isEmpty() ? QStringLiteral("@") : name.toString(), *present));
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

QString IniFileName()
{
    const QString name = IniDir + IniBase + QStringLiteral(".ini");
    const auto path = platform::fsPath(name);
    return path ? platform::findCaseInsensitive(*path) : name;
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
