#include "io/scale_values.hpp"

#include <cmath>

namespace nq {

float standardDeviation(const float* x, std::size_t n, bool sample, bool finiteOnly) {
    double mean = 0.0;
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (finiteOnly && !std::isfinite(x[i])) continue;
        mean += x[i];
        ++used;
    }
    mean /= static_cast<double>(used);
    double squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (finiteOnly && !std::isfinite(x[i])) continue;
        squares += (x[i] - mean) * (x[i] - mean);
    }
    return static_cast<float>(std::sqrt(squares / static_cast<double>(sample ? used - 1 : used)));
}

}  // namespace nq
