#pragma once
// Figures the benchmarks report from their own per-iteration timings.

#include <algorithm>
#include <vector>

// The value below which the fraction of the values lies (0.5: the median); 0 for none.
inline double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size() - 1) + 0.5));
    return values[index];
}
