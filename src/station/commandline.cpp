#include "commandline.h"

namespace norvane::station {

namespace {

bool takeSwitch(QString &text, QLatin1StringView flag)
{
    const qsizetype at = text.indexOf(flag);
    if (at < 0)
        return false;
    text.remove(at, flag.size());
    return true;
}

QString valueOf(const QString &text, QLatin1StringView key)
{
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    const qsizetype end = text.indexOf(QLatin1Char('/'), start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

} // namespace

CommandLineOptions ParseCommandLine(const QStringList &arguments)
{
    CommandLineOptions options;
    if (arguments.isEmpty())
        return options;

    QString text = arguments.join(QString());
    // The inserted blank can never be part of a new "&#&", so replacing every
    // occurrence at once gives what replacing the first one again and again would.
    text.replace(QLatin1String("&#&"), QLatin1String(" "));
    options.CmdS = takeSwitch(text, QLatin1StringView("/S"));
    options.CmdE = takeSwitch(text, QLatin1StringView("/E"));
    options.CmdM = valueOf(text, QLatin1StringView("/M="));
    options.CmdD = valueOf(text, QLatin1StringView("/D="));
    return options;
}

QString AbsoluteSendFile(const QString &cmdD, const QString &startFolder)
{
    if (cmdD.isEmpty() || cmdD.startsWith(QLatin1Char('/')) || cmdD.startsWith(QLatin1Char('\\')))
        return cmdD;
    QString folder = startFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // One kind of separator in the name the field shows.
    return folder + QString(cmdD).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace norvane::station
