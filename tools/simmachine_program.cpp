/*
 * Copies the start bytes, then each line of text ending in the given line end instead of its LF or
 * CR-LF, then the stop bytes.
 */
#include "simmachine_program.h"

#include <algorithm>

namespace norvane::tools::sim {

Bytes frameProgram(const Bytes &text, const Bytes &start, const Bytes &lineEnd, const Bytes &stop)
{
    Bytes out = start;
    out.reserve(start.size() + text.size() + text.size() / 8 + stop.size());
    auto begin = text.begin();
    while (begin != text.end()) {
        const auto newline = std::find(begin, text.end(), std::uint8_t('\n'));
        auto end = newline;
        // A CR just before the LF is dropped, so "A\r\nB" and "A\nB" frame alike.
        if (end != begin && *(end - 1) == '\r')
            --end;
        out.insert(out.end(), begin, end);
        out.insert(out.end(), lineEnd.begin(), lineEnd.end());
        begin = newline == text.end() ? newline : newline + 1;
    }
    out.insert(out.end(), stop.begin(), stop.end());
    return out;
}

} // namespace norvane::tools::sim
