#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvane::tools::sim {

using Bytes = std::vector<std::uint8_t>;

// The character frame of the simulated line: what one character costs in bit
// times, and so how many characters the line carries per second.
struct Frame
{
    long baud = 9600;
    int dataBits = 8;
    char parity = 'N'; // N, O, E, M or S
    double stopBits = 1; // 1, 1.5 or 2

    double bitsPerChar() const;
    double charsPerSecond() const;
    std::chrono::nanoseconds charTime() const;
    // "7E2"
    std::string text() const;
};

// What starts one transmission of the --send program.
enum class SendTrigger { Open, Char, Signal };

struct Options
{
    Frame frame;
    std::string link;
    std::string recordFile;
    std::string reportFile;

    // Reception: XOFF after a count, or an input buffer with marks.
    long xoffAfter = 0;
    std::chrono::milliseconds xoffHold{1000};
    long bufferSize = 0;
    double drainRate = 0; // chars/s; 0 until validated
    long highMark = -1;
    long lowMark = -1;
    bool obeyXoff = false;

    Bytes startChar;
    std::chrono::milliseconds startDelay{100};
    std::chrono::milliseconds startRepeat{0};
    int startTrigger = -1;

    Bytes stopChar;
    long stopAfter = 0;

    // Transmission of a program to the station.
    std::string sendFile;
    Bytes lineEnd{10};
    Bytes sendStart;
    Bytes sendStop;
    SendTrigger sendTrigger = SendTrigger::Open;
    int sendTriggerChar = -1;
    std::chrono::milliseconds sendDelay{500};
    long sendRepeat = 1; // 0: without end
    std::chrono::milliseconds sendInterval{1000};
    // Pauses of the send after a count of the program's characters.
    long pauseAfter = 0;
    std::chrono::milliseconds pause{100};

    // Makes the counts and times of the XOFFs and of the send's pauses random.
    std::optional<std::uint64_t> seed;
    // ... but not the times of the XOFFs.
    bool fixedHold = false;

    // The machine's own late wake-ups would count as the station's: on a
    // line that fell idle it starts taking characters when it wakes.
    bool realtime = false;

    bool exitOnClose = false;
    bool exitAfterSend = false;
    std::chrono::milliseconds exitIdle{0};
    std::chrono::milliseconds timeout{0};
};

struct ParsedOptions
{
    Options options;
    bool help = false;
    std::string error; // empty when the options are usable
};

ParsedOptions parseOptions(const std::vector<std::string> &args);
std::string usage();

// "17", "0x11" or a list "13,10": the bytes, or none when the text is not one.
bool parseBytes(const std::string &text, Bytes &bytes);

} // namespace norvane::tools::sim
