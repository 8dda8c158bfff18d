/*
 * Turns the command line into Options. parseOptions looks each argument up by name in the table
 * from specs(), takes its value after '=' or from the next argument, and hands it to the entry's
 * applier, which returns an error text that is empty on success. After the last argument, validate
 * fills defaults that depend on other options and refuses combinations that do not fit. Parsing
 * stops at the first error. The same table drives usage(), and Frame turns the line settings into
 * bits and times per character.
 */
#include "simmachine_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>

namespace norvane::tools::sim {

double Frame::bitsPerChar() const
{
    // Start bit, data bits, a parity bit unless parity is 'N', then the stop bits: 8N1 gives 10
    // and 7E1.5 gives 10.5.
    return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits;
}

double Frame::charsPerSecond() const
{
    return double(baud) / bitsPerChar();
}

std::chrono::nanoseconds Frame::charTime() const
{
    // Rounded to the nearest nanosecond: 10 bits at 9600 baud is 1041666.7 ns, kept as 1041667.
    return std::chrono::nanoseconds(std::llround(1e9 * bitsPerChar() / double(baud)));
}

std::string Frame::text() const
{
    // 1.5 is the only fractional stop count that --stop accepts, so the others print as whole
    // numbers: 8, 'N' and 1 give "8N1".
    std::string stop = stopBits == 1.5 ? "1.5" : std::to_string(int(stopBits));
    return std::to_string(dataBits) + parity + stop;
}

namespace {

template<typename Number>
bool parseNumber(const std::string &text, Number &value)
{
    const char *end = text.data() + text.size();
    const auto [last, error] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed, so "12x" and " 12" fail; from_chars takes no '+' and allows
    // a '-' only for signed types.
    return error == std::errc() && last == end && !text.empty();
}

bool parseByte(const std::string &text, int &value)
{
    int base = 10;
    std::string digits = text;
    // A 0x prefix switches to hex only when digits follow it: "0x11" gives 17, while "0x" alone
    // stays decimal and fails at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    const char *end = digits.data() + digits.size();
    const auto [last, error] = std::from_chars(digits.data(), end, value, base);
    // The range is checked after parsing, so "300" and "-1" parse as int and are refused here.
    return error == std::errc() && last == end && !digits.empty() && value >= 0 && value <= 255;
}

using Apply = std::function<std::string(Options &, const std::string &)>;

struct Spec
{
    const char *name;
    const char *argument; // nullptr for a switch
    const char *help;
    // The applier stores the value in the Options and returns an error text, or an empty string on
    // success.
    Apply apply;
};

// The minimum also appears in the error: --buffer, with minimum 2, refuses 1 with "needs a whole
// number of at least 2".
Apply longValue(long Options::*field, long minimum)
{
    return [field, minimum](Options &o, const std::string &v) -> std::string {
        long value = 0;
        if (!parseNumber(v, value) || value < minimum)
            return "needs a whole number of at least " + std::to_string(minimum);
        o.*field = value;
        return {};
    };
}

Apply millis(std::chrono::milliseconds Options::*field)
{
    return [field](Options &o, const std::string &v) -> std::string {
        long value = 0;
        if (!parseNumber(v, value) || value < 0)
            return "needs milliseconds, 0 or more";
        o.*field = std::chrono::milliseconds(value);
        return {};
    };
}

// parseBytes clears the field first, so a repeated option replaces the earlier list instead of
// adding to it.
Apply bytes(Bytes Options::*field)
{
    return [field](Options &o, const std::string &v) -> std::string {
        if (!parseBytes(v, o.*field) || (o.*field).empty())
            return "needs character codes such as 17, 0x11 or 13,10";
        return {};
    };
}

Apply byteCode(int Options::*field)
{
    return [field](Options &o, const std::string &v) -> std::string {
        if (!parseByte(v, o.*field))
            return "needs one character code, 0 to 255";
        return {};
    };
}

Apply text(std::string Options::*field)
{
    return [field](Options &o, const std::string &v) -> std::string {
        if (v.empty())
            return "needs a file name";
        o.*field = v;
        return {};
    };
}

Apply flag(bool Options::*field)
{
    return [field](Options &o, const std::string &) -> std::string {
        o.*field = true;
        return {};
    };
}

std::string applyParity(Options &o, const std::string &v)
{
    std::string lower = v;
    // std::tolower needs a value that fits unsigned char, hence the cast for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // Full names and initials are compared after lowering, so "Even", "E" and "e" all give 'E'.
    static const std::pair<const char *, char> names[] = {
        {"none", 'N'}, {"odd", 'O'}, {"even", 'E'}, {"mark", 'M'}, {"space", 'S'},
        {"n", 'N'}, {"o", 'O'}, {"e", 'E'}, {"m", 'M'}, {"s", 'S'},
    };
    for (const auto &[name, code] : names) {
        if (lower == name) {
            o.frame.parity = code;
            return {};
        }
    }
    return "needs none, odd, even, mark or space";
}

std::string applySendTrigger(Options &o, const std::string &v)
{
    // The words are checked before the number, and their case matters, unlike for --parity.
    if (v == "open") {
        o.sendTrigger = SendTrigger::Open;
    } else if (v == "signal") {
        o.sendTrigger = SendTrigger::Signal;
    } else if (parseByte(v, o.sendTriggerChar)) {
        o.sendTrigger = SendTrigger::Char;
    } else {
        return "needs open, signal or a character code";
    }
    return {};
}

const std::vector<Spec> &specs()
{
    // The table is built on the first call. Its order is the order of --help, and names must match
    // exactly.
    static const std::vector<Spec> table = {
        {"--link", "PATH", "make PATH a symbolic link to the device while running", text(&Options::link)},
        {"--baud", "N", "baud rate (9600)", [](Options &o, const std::string &v) -> std::string {
             if (!parseNumber(v, o.frame.baud) || o.frame.baud < 50 || o.frame.baud > 4000000)
                 return "needs a baud rate from 50 to 4000000";
             return {};
         }},
        {"--data", "N", "data bits, 5 to 8 (8)", [](Options &o, const std::string &v) -> std::string {
             if (!parseNumber(v, o.frame.dataBits) || o.frame.dataBits < 5 || o.frame.dataBits > 8)
                 return "needs 5, 6, 7 or 8";
             return {};
         }},
        {"--parity", "P", "none, odd, even, mark or space (none)", applyParity},
        {"--stop", "N", "stop bits, 1, 1.5 or 2 (1)", [](Options &o, const std::string &v) -> std::string {
             if (v == "1" || v == "1.5" || v == "2") {
                 // v[0] - '0' turns "1" and "2" into 1.0 and 2.0.
                 o.frame.stopBits = v == "1.5" ? 1.5 : double(v[0] - '0');
                 return {};
             }
             return "needs 1, 1.5 or 2";
         }},
        {"--record", "FILE", "write every character received to FILE", text(&Options::recordFile)},
        {"--report", "FILE", "write the summary as JSON to FILE at the end", text(&Options::reportFile)},
        {"--xoff-after", "N", "send XOFF after N characters, XON after --xoff-hold; again every N", longValue(&Options::xoffAfter, 1)},
        {"--xoff-hold", "MS", "how long an XOFF of --xoff-after lasts (1000)", millis(&Options::xoffHold)},
        {"--buffer", "N", "input buffer of N characters: XOFF above the high mark, XON below the low mark, characters lost when full", longValue(&Options::bufferSize, 2)},
        {"--drain-rate", "CPS", "characters per second the control takes from the buffer (half the line rate)", [](Options &o, const std::string &v) -> std::string {
             // !(x > 0) refuses NaN, which from_chars accepts for a double, as well as 0 and
             // negative values.
             if (!parseNumber(v, o.drainRate) || !(o.drainRate > 0))
                 return "needs characters per second above 0";
             return {};
         }},
        {"--high-mark", "N", "buffer fill that sends XOFF (buffer less a quarter)", longValue(&Options::highMark, 1)},
        {"--low-mark", "N", "buffer fill that sends XON (a quarter of the buffer)", longValue(&Options::lowMark, 0)},
        {"--obey-xoff", nullptr, "stop sending on XOFF (19) from the station, go on at XON (17); both are then not recorded", flag(&Options::obeyXoff)},
        {"--start-char", "C", "send C when the station has opened the port and --start-delay passed", bytes(&Options::startChar)},
        {"--start-delay", "MS", "delay of the start character (100)", millis(&Options::startDelay)},
        {"--start-repeat", "MS", "send the start character again every MS until characters arrive", millis(&Options::startRepeat)},
        {"--start-trigger", "C", "send the start character after receiving C instead of after the opening", byteCode(&Options::startTrigger)},
        {"--stop-char", "C", "send C once --stop-after characters have arrived", bytes(&Options::stopChar)},
        {"--stop-after", "N", "characters received before the stop character", longValue(&Options::stopAfter, 1)},
        {"--send", "FILE", "send the program in FILE to the station", text(&Options::sendFile)},
        {"--line-end", "C", "line end of the program sent (10; 13,10 for CR LF)", bytes(&Options::lineEnd)},
        {"--send-start", "C", "characters sent before the program", bytes(&Options::sendStart)},
        {"--send-stop", "C", "characters sent after the program", bytes(&Options::sendStop)},
        {"--send-trigger", "T", "open (after the station opened the port and --send-delay passed), signal (SIGUSR1) or a character code received", applySendTrigger},
        {"--send-delay", "MS", "delay after the trigger (500)", millis(&Options::sendDelay)},
        {"--send-repeat", "N", "how many times to send, 0 without end (1)", longValue(&Options::sendRepeat, 0)},
        {"--send-interval", "MS", "pause between two sends of the open trigger (1000)", millis(&Options::sendInterval)},
        {"--pause-after", "N", "pause the send after every N characters of the program", longValue(&Options::pauseAfter, 1)},
        {"--pause", "MS", "how long a pause of --pause-after lasts (100)", millis(&Options::pause)},
        {"--seed", "N", "draw the counts and times of --xoff-after/--xoff-hold and --pause-after/--pause at random, each between 1 (0 for times) and twice the value, from seed N", [](Options &o, const std::string &v) -> std::string {
             std::uint64_t seed = 0;
             // The parse is unsigned, so a minus sign fails and any value from 0 to 2^64-1 is a
             // seed.
             if (!parseNumber(v, seed))
                 return "needs a whole number, 0 or more";
             o.seed = seed;
             return {};
         }},
        {"--fixed-hold", nullptr, "with --seed, hold every XOFF for --xoff-hold exactly; only the counts are drawn", flag(&Options::fixedHold)},
        {"--realtime", nullptr, "run at real-time priority (SCHED_FIFO), so that the machine wakes on time on a busy computer; needs the right to", flag(&Options::realtime)},
        {"--exit-on-close", nullptr, "end when the station closes the port", flag(&Options::exitOnClose)},
        {"--exit-after-send", nullptr, "end when the last send is on the line", flag(&Options::exitAfterSend)},
        {"--exit-idle", "MS", "end MS after the last character received", millis(&Options::exitIdle)},
        {"--timeout", "MS", "end after MS in any case", millis(&Options::timeout)},
        {"--help", nullptr, "show this text", [](Options &, const std::string &) { return std::string(); }},
    };
    return table;
}

// Defaults that depend on other options, and combinations that make no sense.
std::string validate(Options &o)
{
    // validate runs once after every option is applied, so options may come in any order. A
    // negative mark or --start-trigger means that option was not given, since their appliers
    // accept only 0 or more.
    if (o.xoffAfter > 0 && o.bufferSize > 0)
        return "--xoff-after and --buffer exclude each other";
    if (o.bufferSize > 0) {
        if (o.highMark < 0)
            o.highMark = o.bufferSize - std::max(1L, o.bufferSize / 4);
        if (o.lowMark < 0)
            o.lowMark = o.bufferSize / 4;
        // The marks are checked after the defaults are filled, so a given mark can clash with a
        // default one: --buffer 256 --high-mark 50 leaves the low mark at 64 and fails.
        if (o.highMark > o.bufferSize || o.lowMark >= o.highMark)
            return "the marks need 0 <= low mark < high mark <= buffer";
        if (o.drainRate <= 0)
            o.drainRate = o.frame.charsPerSecond() / 2;
    } else if (o.highMark >= 0 || o.lowMark >= 0 || o.drainRate > 0) {
        return "--high-mark, --low-mark and --drain-rate need --buffer";
    }
    // Both or neither: a stop character without a count, or a count without a character, is
    // refused.
    if (o.stopChar.empty() != (o.stopAfter == 0))
        return "--stop-char and --stop-after go together";
    if (o.startChar.empty() && (o.startTrigger >= 0 || o.startRepeat.count() > 0))
        return "--start-trigger and --start-repeat need --start-char";
    if (o.sendFile.empty() && (!o.sendStart.empty() || !o.sendStop.empty() || o.exitAfterSend))
        return "--send-start, --send-stop and --exit-after-send need --send";
    if (o.sendFile.empty() && o.pauseAfter > 0)
        return "--pause-after needs --send";
    if (o.seed && o.xoffAfter == 0 && o.pauseAfter == 0)
        return "--seed needs --xoff-after or --pause-after";
    if (o.fixedHold && (!o.seed || o.xoffAfter == 0))
        return "--fixed-hold needs --seed and --xoff-after";
    // With 0 the send repeats without end, so the exit would never come.
    if (o.exitAfterSend && o.sendRepeat == 0)
        return "--exit-after-send needs a --send-repeat count";
    return {};
}

} // namespace

bool parseBytes(const std::string &text, Bytes &bytes)
{
    // bytes is cleared first, and on failure it keeps the codes parsed before the bad piece.
    bytes.clear();
    std::size_t begin = 0;
    // The <= lets the piece after the last comma be parsed too: "13,10" gives 13 then 10, while
    // "", "13," and "13,,10" fail on an empty piece.
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        int value = 0;
        if (!parseByte(text.substr(begin, comma - begin), value))
            return false;
        bytes.push_back(std::uint8_t(value));
        begin = comma + 1;
    }
    return true;
}

ParsedOptions parseOptions(const std::vector<std::string> &args)
{
    ParsedOptions result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // The argument is split at the first '=', so --name=value and --name value both work and
        // the value may itself hold '='.
        if (const std::size_t equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.erase(equals);
            inlineValue = true;
        }
        const auto &table = specs();
        const auto spec = std::find_if(table.begin(), table.end(), [&](const Spec &s) { return name == s.name; });
        if (spec == table.end()) {
            result.error = "unknown option " + name;
            return result;
        }
        // --help is noted but parsing goes on; main looks at help before error, so --help wins
        // over a later mistake but not over an earlier one.
        if (name == "--help")
            result.help = true;
        if (spec->argument && !inlineValue) {
            if (i + 1 >= args.size()) {
                result.error = name + " needs a value";
                return result;
            }
            // The next argument is taken whatever it looks like: --baud --data 7 makes "--data"
            // the baud rate and fails.
            value = args[++i];
        } else if (!spec->argument && inlineValue) {
            result.error = name + " takes no value";
            return result;
        }
        // Errors read as the option followed by the applier's text, such as "--stop needs 1, 1.5
        // or 2"; a repeated option overwrites the earlier value.
        if (std::string error = spec->apply(result.options, value); !error.empty()) {
            result.error = name + " " + error;
            return result;
        }
    }
    // validate runs even with --help, but main then ignores its result.
    result.error = validate(result.options);
    return result;
}

std::string usage()
{
    std::string text =
        "usage: simmachine [options]\n"
        "Plays a CNC control on a pseudo-terminal. The first line on standard output\n"
        "is the device for the station; the summary goes to standard error at the end\n"
        "(SIGINT, SIGTERM or an --exit option). SIGUSR1 starts a send with\n"
        "--send-trigger signal. Character codes are decimal or 0x hex, lists with\n"
        "commas.\n\n";
    constexpr std::size_t indent = 24;
    constexpr std::size_t width = 79;
    for (const Spec &spec : specs()) {
        std::string line = std::string("  ") + spec.name + (spec.argument ? std::string(" ") + spec.argument : "");
        // The name column is padded to 24, or to one space past a longer name.
        line.resize(std::max(line.size() + 1, indent), ' ');
        std::size_t start = line.size();
        const std::string help = spec.help;
        for (std::size_t word = 0; word < help.size();) {
            const std::size_t end = std::min(help.find(' ', word), help.size());
            // Text wraps before a word that would pass column 79, but a continuation line is never
            // left empty, so a single overlong word stays on its line.
            if (line.size() > start && line.size() + 1 + (end - word) > width) {
                text += line + "\n";
                line = std::string(indent, ' ');
                start = line.size();
            }
            if (line.size() > start)
                line += ' ';
            line.append(help, word, end - word);
            // end + 1 steps past the space; after the last word it passes help.size() and ends the
            // loop.
            word = end + 1;
        }
        text += line + "\n";
    }
    return text;
}

} // namespace norvane::tools::sim
