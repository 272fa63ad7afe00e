/*
 * Averages each course over windows of `scale` samples into new buffers, which move to `out` after
 * the last course is done.
 */
#include "datatool/courses/coarse_grain.hpp"

#include <algorithm>
#include <cstdlib>

#include "io/scale_values.hpp"

namespace nq::data {
namespace {

// At least one float is requested, because malloc(0) may return null and coarseGrain would take
// that for a failure.
FloatBlock obtainFloats(std::int64_t count) {
    return FloatBlock(static_cast<float*>(std::malloc(static_cast<std::size_t>(std::max<std::int64_t>(count, 1)) * sizeof(float))));
}

}  // namespace

bool coarseGrain(const TimeCourseSet& set, std::int32_t scale, bool rescale, TimeCourseSet& out) {
    // `out` is reset before `set` is read, so the two must be different objects.
    out = TimeCourseSet{};
    // Integer division: 10 samples at scale 3 give 3 means, and x[9] is left unread.
    const std::int32_t length = set.t / scale;
    FloatBlock samples = obtainFloats(static_cast<std::int64_t>(set.s) * length);
    FloatBlock scales = obtainFloats(set.s);
    if (!samples || !scales) return false;
    for (std::int32_t k = 0; k < set.s; ++k) {
        const float* x = set.samples.get() + static_cast<std::int64_t>(k) * set.t;
        float* y = samples.get() + static_cast<std::int64_t>(k) * length;
        for (std::int32_t j = 0; j < length; ++j) {
            double sum = 0.0;
            for (std::int32_t i = 0; i < scale; ++i) sum += x[static_cast<std::int64_t>(j) * scale + i];
            y[j] = static_cast<float>(sum / scale);
        }
        scales[k] = rescale ? standardDeviation(y, static_cast<std::size_t>(length), false) : set.scales[k];
    }
    out.s = set.s;
    out.t = length;
    out.samples = std::move(samples);
    out.scales = std::move(scales);
    return true;
}

}  // namespace nq::data
