#pragma once

#include <cstdio>
#include <cstdlib>

namespace norvane::fuzz {

// A rule that an input breaks is a finding like a crash: aborting makes
// libFuzzer keep the input and the sanitizers print where it happened.
inline void require(bool holds, const char *rule)
{
    if (!holds) {
        std::fprintf(stderr, "rule broken: %s\n", rule);
        std::abort();
    }
}

} // namespace norvane::fuzz
