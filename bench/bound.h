#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

// Speed bounds are ratios of two figures measured side by side in one run,
// e.g. a page's first screen against a small page's, so that a slower or
// busier machine moves both alike. Each bound is about three times the
// ratio measured here: a machine three times as slow passes, and a code
// change that makes a row three times as slow fails. A run with a row over
// its bound exits with status 1.
inline bool &BoundExceeded()
{
    static bool exceeded = false;
    return exceeded;
}

inline void CheckBound(benchmark::State &state, const char *what, double ratio, double bound)
{
    if (ratio <= bound)
        return;
    BoundExceeded() = true;
    char message[160];
    std::snprintf(message, sizeof message, "%s is %.0f, over its bound of %.0f", what, ratio, bound);
    state.SkipWithError(message);
}
