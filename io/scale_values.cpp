#include "io/scale_values.hpp"

#include <cmath>

namespace nq {

void DeviationSums::addToMean(const float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (finiteOnly && !std::isfinite(x[i])) continue;
        sum += x[i];
        ++used;
    }
}

void DeviationSums::addToSquares(const float* x, std::size_t n) {
    const double mean = sum / static_cast<double>(used);
    for (std::size_t i = 0; i < n; ++i) {
        if (finiteOnly && !std::isfinite(x[i])) continue;
        squares += (x[i] - mean) * (x[i] - mean);
    }
}

float DeviationSums::deviation(bool sample) const {
    return static_cast<float>(std::sqrt(squares / static_cast<double>(sample ? used - 1 : used)));
}

float standardDeviation(const float* x, std::size_t n, bool sample, bool finiteOnly) {
    DeviationSums sums{finiteOnly};
    sums.addToMean(x, n);
    sums.addToSquares(x, n);
    return sums.deviation(sample);
}

}  // namespace nq
