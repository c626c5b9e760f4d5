#pragma once

// Figures every benchmark prints: the median of its rounds and the machine's
// load while it ran, so that ratios from a busy machine can be told apart.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

// The upper middle of an even count; 0 for no rounds at all (a step that
// measured nothing prints as nothing rather than reading past the end).
inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The one-minute load average, 0 where /proc cannot tell it.
inline double loadAverage()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

} // namespace bench
