// The command-line rules over any arguments. The input is the arguments,
// one per line, in UTF-8 as the system hands them over.

#include "require.h"
#include "station/commandline.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using norvane::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QStringList arguments;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!input.isEmpty()) {
        for (const QByteArray &argument : input.split('\n'))
            arguments << QString::fromUtf8(argument);
    }
    const norvane::station::CommandLineOptions options = norvane::station::ParseCommandLine(arguments);
    require(!options.CmdM.contains(QLatin1Char('/')), "a machine name ends at the next /");
    require(!options.CmdD.contains(QLatin1Char('/')), "a file name ends at the next /");
    return 0;
}
