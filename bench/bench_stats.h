#pragma once
// Figures the benchmarks report from their own per-iteration timings.

#include <algorithm>
#include <cstddef>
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

// Runs both, one first on even turns and the other first on odd ones, so that a load that
// comes and goes on a shared machine falls on both alike.
template <typename One, typename Other> void runInTurn(std::size_t turn, One one, Other other)
{
    if (turn % 2 == 0) {
        one();
        other();
    } else {
        other();
        one();
    }
}
