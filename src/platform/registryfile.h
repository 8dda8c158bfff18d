#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QMap>
#include <QString>

#include <optional>

namespace norvane::platform {

// One value of a registry key.
struct RegistryValue
{
    enum Type : quint32 {
        None = 0,
        String = 1,        // REG_SZ
        ExpandString = 2,  // REG_EXPAND_SZ
        Binary = 3,        // REG_BINARY
        DWord = 4,         // REG_DWORD
        MultiString = 7,   // REG_MULTI_SZ
        QWord = 11,        // REG_QWORD
    };

    quint32 type = None;
    // The value's data bytes as the registry would hold them: hex: data as the
    // file gives it, dword: data as 4 bytes little-endian, and a quoted string
    // in UTF-16LE with its terminating NUL, whatever the file's version.
    QByteArray data;
    QString text;  // String and ExpandString: the text up to the first NUL
};

// Why a file gives no registry, for whoever sets the station up.
struct RegistryFileError
{
    qsizetype line = 0;  // of the statement at fault, from 1; 0 for the file as a whole
    QString reason;
};

// The read-only registry of the product family, kept in a file in the
// standard .reg export format ("Windows Registry Editor Version 5.00" or
// "REGEDIT4"): [key] headers, "name"=value and @=value lines with strings,
// dword: and hex(N): data, ";" comments (on lines of their own and after a
// value), "\" line continuations, and the [-key] and "name"=- deletions. The
// text is read as decodeTextFile reads it; Ctrl-Z and NULs at its end are
// padding, as regedit takes them.
class RegistryFile
{
public:
    // nullopt when the file is missing or unreadable, or when it has a syntax
    // error anywhere: every key then counts as missing. error, when given,
    // then says why.
    static std::optional<RegistryFile> load(const QString &path, RegistryFileError *error = nullptr);
    static std::optional<RegistryFile> parse(QByteArrayView contents, RegistryFileError *error = nullptr);

    // Key paths name the root in full, as the export format does:
    // "HKEY_LOCAL_MACHINE\Software\Telvar\Path". Case-insensitive; a key
    // exists when the file names it or one of its subkeys.
    bool hasKey(QStringView keyPath) const;

    // An empty name selects the key's default value ("@").
    std::optional<RegistryValue> value(QStringView keyPath, QStringView name) const;

private:
    struct Key
    {
        QHash<QString, RegistryValue> values;  // by case-folded name
    };

    void addKey(const QString &path);
    void removeKey(const QString &path);
    bool hasSubkeys(const QString &path) const;

    // By case-folded path, only the keys the file names. Sorted, so the
    // subkeys of a key follow one another and imply their parents.
    QMap<QString, Key> m_keys;
};

// The registry file of this machine: NORVANE_REGISTRY, else /etc/norvane/registry.reg.
QString registryFilePath();

} // namespace norvane::platform
