#pragma once

#include <algorithm>
#include <vector>

// The median of a benchmark's figures; 0 when there are none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Their mean; 0 when there are none. Beside the median where figures fall into two groups, so
// that how many land in the slow one shows.
inline double mean(const std::vector<double>& values) {
    if (values.empty()) return 0;
    double sum = 0;
    for (double v : values) sum += v;
    return sum / double(values.size());
}
