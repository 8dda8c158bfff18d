/*
 * Turns a Windows port name into a Linux device path, first from the program's INI file and then
 * by the fixed COMn to ttyS(n-1) rule.
 */
#include "comports.h"

#include "config/inifile.h"
#include "platform/paths.h"

namespace norvane::platform {

QString SerialDeviceFor(const QString &commPort)
{
    if (const auto ini = config::IniFile::load(programDirectory() + QStringLiteral("norvane.ini"))) {
        // An empty value falls through to the COM rule; a value that fsPath rejects gives an empty
        // result, without that rule.
        if (const auto device = ini->value(u"ports", commPort); device && !device->isEmpty())
            return fsPath(*device).value_or(QString());
    }
    if (!commPort.startsWith(QLatin1String("COM")))
        return QString();
    const QStringView digits = QStringView(commPort).sliced(3);
    bool ok = false;
    const int number = digits.toInt(&ok);
    // This refuses "COM0", "COM01" and "COM+1", so each device has one name; "COM3" gives
    // /dev/ttyS2.
    if (!ok || number < 1 || digits.startsWith(u'+') || digits.startsWith(u'0'))
        return QString();
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

} // namespace norvane::platform
