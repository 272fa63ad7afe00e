#include "io/rounding_loss.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace nq {
namespace {

template <typename Value>
std::int64_t countDistinct(const Value* x, std::int64_t n) {
    std::vector<Value> sorted;
    sorted.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        if (!std::isnan(x[i])) sorted.push_back(x[i]);
    }
    std::sort(sorted.begin(), sorted.end());
    // == takes 0.0 and -0.0 for one value, whichever order the sort left them in.
    return std::unique(sorted.begin(), sorted.end(), [](Value a, Value b) { return a == b; }) - sorted.begin();
}

}  // namespace

bool roundingMayMerge(const float* rounded, std::int32_t t) {
    float high = std::numeric_limits<float>::quiet_NaN();
    float low = high;
    for (std::int32_t i = 0; i < t; ++i) {
        high = std::fmax(high, rounded[i]);
        low = std::fmin(low, rounded[i]);
    }
    // Rounding moves a sample by at most half the spacing at the course's largest magnitude; at
    // infinity (or with no sample) the spacing is NaN and nothing is looked at.
    const float largest = std::fmax(std::fabs(high), std::fabs(low));
    const float spacing = std::nextafter(largest, std::numeric_limits<float>::infinity()) - largest;
    const double spread = static_cast<double>(high) - static_cast<double>(low);
    return static_cast<double>(spacing) / 2 > kRoundingCheck * spread;
}

std::int64_t distinctValues(const double* x, std::int64_t n) { return countDistinct(x, n); }
std::int64_t distinctValues(const float* x, std::int64_t n) { return countDistinct(x, n); }

RoundingLoss roundingLoss(const double* given, const float* rounded, std::int64_t s, std::int32_t t,
                          const std::int64_t* starts, const std::int32_t* lengths) {
    RoundingLoss loss;
    for (std::int64_t k = 0; k < s; ++k) {
        const std::int64_t start = lengths != nullptr ? starts[k] : k * t;
        const std::int32_t length = lengths != nullptr ? lengths[k] : t;
        if (!roundingMayMerge(rounded + start, length)) continue;
        const std::int64_t before = distinctValues(given + start, length);
        const std::int64_t after = distinctValues(rounded + start, length);
        if (2 * after >= before) continue;
        if (loss.courses++ == 0) {
            loss.course = k;
            loss.before = before;
            loss.after = after;
        }
    }
    return loss;
}

}  // namespace nq
