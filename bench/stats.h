// The statistic the benchmarks report for a column of runs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

// The middle of the runs (the mean of the middle two for an even count);
// not a number when there are none.
inline double median(std::vector<double> v) {
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
