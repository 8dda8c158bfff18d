/*
 * Sets up the shared NCRegistry INI state and reads the station's start-up values from it,
 * reporting setup problems on standard error. The calls depend on their order. ReadSuitePaths
 * points IniDir at the program directory and selects main/path. ReadPortType then switches base
 * and section to norvane/main but keeps that directory. StartMachineName reads from whichever
 * section was selected last, so it finds the intended key only after ReadPortType.
 */
#include "startupstate.h"

#include "config/ncregistry.h"
#include "platform/paths.h"
#include "station/machinelist.h"

#include <QDebug>
#include <QFileInfo>

namespace norvane::station {

using namespace NCRegistry;

namespace {

// On Windows as here the machine list stays empty without a word, and the
// buttons stay off; whoever sets the station up reads why on standard error.
void report(const QString &text)
{
    qWarning().noquote() << text;
}

void checkMachineDirectory(const QString &DirMachine)
{
    const QString ini = IniFileName();
    // An empty directory value is explained by whichever of three causes holds: no file, a file
    // that cannot be read, or a readable file without the key.
    if (DirMachine.isEmpty()) {
        const QFileInfo file(ini);
        if (!file.exists())
            report(QStringLiteral("%1: Datei fehlt, also kein Maschinenverzeichnis").arg(ini));
        else if (!file.isFile() || !file.isReadable())
            report(QStringLiteral("%1: Datei nicht lesbar, also kein Maschinenverzeichnis").arg(ini));
        else
            report(QStringLiteral("%1: kein Maschinenverzeichnis (Schlüssel „machine“ im Abschnitt [path])")
                           .arg(ini));
        return;
    }
    const std::optional<QString> dir = MachineDirectory(DirMachine);
    // An empty optional and a path that is not a directory are reported alike.
    if (!dir || !QFileInfo(*dir).isDir())
        report(QStringLiteral("%1: Maschinenverzeichnis „%2“ gibt es nicht").arg(ini, DirMachine));
}

} // namespace

SuitePaths ReadSuitePaths()
{
    IniBase = QStringLiteral("main");
    IniSection = QStringLiteral("path");
    IniDir = platform::programDirectory();
    SuitePaths paths;
    IniReadString(QStringLiteral("main"), paths.DirMain);
    IniReadString(QStringLiteral("inbox"), paths.DirInbox);
    IniReadString(QStringLiteral("outbox"), paths.DirOutbox);
    IniReadString(QStringLiteral("machine"), paths.DirMachine);
    checkMachineDirectory(paths.DirMachine);
    return paths;
}

qint32 ReadPortType()
{
    IniBase = QStringLiteral("norvane");
    IniSection = QStringLiteral("main");
    return IniReadInteger(QStringLiteral("port"));
}

QString StartMachineName(const CommandLineOptions &cmd)
{
    QString name = cmd.CmdM;
    // The command line wins; the INI key is read only when the command line gave no name.
    if (name.isEmpty())
        IniReadString(QStringLiteral("maschine"), name);
    return name;
}

void ReportUnopenedStartMachine(const QString &Name, const QString &ProfileFile)
{
    const std::optional<QString> path = platform::fsPath(ProfileFile);
    // When fsPath yields a path, the path from findCaseInsensitive is shown; otherwise ProfileFile
    // is shown as given, and whether that file exists picks between the message's two endings.
    const QFileInfo file(path ? platform::findCaseInsensitive(*path) : ProfileFile);
    report(QStringLiteral("%1: Maschine „%2“ (Schlüssel „maschine“): %3 %4")
                   .arg(IniFileName(), Name, file.absoluteFilePath(),
                        file.exists() ? QStringLiteral("lässt sich nicht öffnen") : QStringLiteral("gibt es nicht")));
}

} // namespace norvane::station
