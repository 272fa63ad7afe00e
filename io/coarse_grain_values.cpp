/*
 * Reduces a course to window means and takes their deviation; the window count bounds the
 * averaging loop, so y needs exactly that many elements.
 */
#include "io/coarse_grain_values.hpp"

#include "io/scale_values.hpp"

namespace nq {

std::int32_t coarseGrainedLength(std::int32_t t, std::int32_t scale, std::int32_t offset) {
    // t = 10, offset = 2, scale = 3 gives 8 / 3 = 2 windows.
    return offset >= t ? 0 : (t - offset) / scale;
}

void coarseGrainCourse(const float* x, std::int32_t t, std::int32_t scale, std::int32_t offset, float* y) {
    const std::int32_t length = coarseGrainedLength(t, scale, offset);
    const float* from = x + offset;
    for (std::int32_t j = 0; j < length; ++j) {
        double sum = 0.0;
        // With scale 3, y[1] averages from[3] to from[5].
        for (std::int32_t i = 0; i < scale; ++i) sum += from[static_cast<std::int64_t>(j) * scale + i];
        y[j] = static_cast<float>(sum / scale);
    }
}

float rescaledScale(const float* y, std::int32_t length) {
    return standardDeviation(y, static_cast<std::size_t>(length), false);
}

}  // namespace nq
