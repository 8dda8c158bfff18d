// simmachine: a CNC control on a pseudo-terminal, the station's peer in
// tests, benchmarks and the demo. A pty carries bytes as fast as memory
// does, so the machine plays the line as well: it takes characters from the
// station and puts its own on the line no faster than the baud rate and the
// frame allow. What the station has written and the machine has not taken
// yet waits in the pty, as it would in a UART's queue.
//
//   simmachine --baud 9600 --buffer 256 --record received.nc
//
// See --help for the options and README.md for the set-ups that use it.

#include "simmachine_options.h"
#include "simmachine_program.h"
#include "simmachine_pty.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace norvane::tools::sim;

namespace {

bool readFile(const std::string &path, Bytes &bytes)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    const ParsedOptions parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "simmachine: %s (--help lists the options)\n", parsed.error.c_str());
        return 2;
    }
    Bytes program;
    if (!parsed.options.sendFile.empty()) {
        Bytes text;
        if (!readFile(parsed.options.sendFile, text)) {
            std::fprintf(stderr, "simmachine: %s: %s\n", parsed.options.sendFile.c_str(), std::strerror(errno));
            return 1;
        }
        const Options &o = parsed.options;
        program = frameProgram(text, o.sendStart, o.lineEnd, o.sendStop);
    }
    return runOnPty(parsed.options, program);
}
