/*
 * Turns a Report into two end-of-run forms: a readable summary and a JSON object. Both build their
 * strings through a local printf-style helper that measures the output before writing it. The JSON
 * form escapes its two free-text fields, device and stationLine, through jsonString. The text form
 * writes only the lines whose counts are nonzero, while the JSON form writes every field, in a
 * fixed order.
 */
#include "simmachine_report.h"

#include <cstdio>

namespace norvane::tools::sim {

double Report::charsPerSecond() const
{
    // A zero span, as when only one character arrived, gives 0 rather than a division by zero.
    return firstToLast > 0 ? double(lineChars) / firstToLast : 0;
}

double Report::lineShare() const
{
    // Compares the measured rate with the rate the frame allows; 960 characters over 1.0 s on a
    // line of 960 characters/s gives exactly 1.
    return charsPerSecond() / frame.charsPerSecond();
}

namespace {

std::string format(const char *pattern, auto... values)
{
    // The first call, given a null buffer and size 0, only returns the length; std::string keeps
    // room for a terminator past size(), so passing size() + 1 lets the second call write its
    // closing null there.
    std::string text(std::size_t(std::snprintf(nullptr, 0, pattern, values...)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            out += format("\\u%04x", unsigned(c));
        else
            out += c;
    }
    return out + "\"";
}

} // namespace

std::string reportText(const Report &r)
{
    const ControlInput::Counts &c = r.control;
    std::string text = format("simmachine: %s, %ld baud %s (%.1f bits a character, %.1f characters/s)\n",
                              r.device.c_str(), r.frame.baud, r.frame.text().c_str(), r.frame.bitsPerChar(),
                              r.frame.charsPerSecond());
    // A line appears only when its count or field is set; the XOFF average is computed only once
    // episodes exist, so its divisor is never zero.
    if (!r.stationLine.empty())
        text += "  station set the line to " + r.stationLine + "\n";
    if (r.realtime)
        text += "  ran at real-time priority\n";
    if (r.lineChars > 0)
        text += format("  received %ld characters in %.3f s: %.1f characters/s, %.1f %% of the line time\n",
                       r.lineChars, r.firstToLast, r.charsPerSecond(), 100 * r.lineShare());
    else
        text += "  received nothing\n";
    if (c.xoffEpisodes > 0)
        text += format("  XOFF episodes: %ld; characters after an XOFF: at most %ld, %.1f on average, %ld in all\n",
                       c.xoffEpisodes, c.afterXoffMax, double(c.afterXoffTotal) / double(c.xoffEpisodes),
                       c.afterXoffTotal);
    if (c.bufferMax > 0)
        text += format("  buffer filled up to %ld; %ld characters lost to overflow\n", c.bufferMax, c.overflow);
    if (c.stopsSent > 0)
        text += format("  stop characters sent: %ld; characters after them: %ld\n", c.stopsSent, c.afterStop);
    if (r.sendsDone > 0 || r.sent > 0)
        text += format("  sent %ld characters; programs complete: %ld\n", r.sent, r.sendsDone);
    if (r.sendPauses > 0)
        text += format("  pauses in the send: %ld\n", r.sendPauses);
    if (r.sendBlocked > 0)
        text += format("  the station's side full: %ld times\n", r.sendBlocked);
    return text;
}

std::string reportJson(const Report &r)
{
    const ControlInput::Counts &c = r.control;
    std::string json = "{\n";
    json += "  \"device\": " + jsonString(r.device) + ",\n";
    // %g trims trailing zeros, so 10 bits a character is written as 10.
    json += format("  \"baud\": %ld,\n  \"frame\": \"%s\",\n  \"bits_per_char\": %g,\n", r.frame.baud,
                   r.frame.text().c_str(), r.frame.bitsPerChar());
    json += format("  \"line_chars_per_s\": %.6g,\n", r.frame.charsPerSecond());
    json += "  \"station_line\": " + jsonString(r.stationLine) + ",\n";
    json += format("  \"openings\": %ld,\n", r.openings);
    json += format("  \"realtime\": %s,\n", r.realtime ? "true" : "false");
    json += format("  \"received\": %ld,\n  \"first_to_last_s\": %.6f,\n", r.lineChars, r.firstToLast);
    json += format("  \"received_chars_per_s\": %.6g,\n  \"line_share\": %.6f,\n", r.charsPerSecond(), r.lineShare());
    json += format("  \"xoff_episodes\": %ld,\n  \"after_xoff_max\": %ld,\n  \"after_xoff_total\": %ld,\n",
                   c.xoffEpisodes, c.afterXoffMax, c.afterXoffTotal);
    json += "  \"after_xoff\": [";
    // Each count gets a comma before it except the first, which keeps the array valid JSON when it
    // is empty or has one entry.
    for (std::size_t i = 0; i < c.afterXoff.size(); ++i)
        json += (i == 0 ? "" : ", ") + std::to_string(c.afterXoff[i]);
    json += "],\n";
    json += format("  \"buffer_max\": %ld,\n  \"overflow\": %ld,\n", c.bufferMax, c.overflow);
    json += format("  \"stops_sent\": %ld,\n  \"after_stop\": %ld,\n", c.stopsSent, c.afterStop);
    // The last field has no trailing comma, so the closing brace follows it directly.
    json += format("  \"sent\": %ld,\n  \"sends_done\": %ld,\n  \"send_pauses\": %ld,\n  \"send_blocked\": %ld\n",
                   r.sent, r.sendsDone, r.sendPauses, r.sendBlocked);
    return json + "}\n";
}

} // namespace norvane::tools::sim
