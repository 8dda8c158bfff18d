#include "startupstate.h"

#include "config/ncregistry.h"
#include "platform/paths.h"

namespace norvane::station {

using namespace NCRegistry;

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
    if (name.isEmpty())
        IniReadString(QStringLiteral("maschine"), name);
    return name;
}

} // namespace norvane::station
