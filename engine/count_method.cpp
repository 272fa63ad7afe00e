#include "engine/count_method.hpp"

#include <cmath>

namespace nq {
namespace {

// Below this many templates the grid's worst case (every pair) costs about what building the
// tree does: no estimate is worth its time.
constexpr std::int32_t kFewestForTree = 8192;
// Measured crossover: above about this many visited pairs per template the tree is faster
// (bench/time_runs.sh on white noise, random walks, constant and NaN-laden courses).
constexpr double kTreePairsPerTemplate = 40000.0;
constexpr std::int32_t kSampled = 32;

bool regular(const float* t) { return std::isfinite(t[0]) && std::isfinite(t[1]); }

}  // namespace

double gridPairsPerTemplate(const float* x, std::int32_t n, float tol) {
    std::int64_t irregular = 0;
    for (std::int32_t j = 0; j < n; ++j) irregular += regular(x + j) ? 0 : 1;
    // A template outside the grid is compared with every template.
    double pairs = static_cast<double>(irregular) * n;
    // A template on the grid with the rest of its column's near cells and the next column's:
    // about its neighbours within 1.5 tol on component 0 and 1.25 tol on component 1, each pair
    // seen once, and every template outside the grid.
    const double near0 = 1.5 * tol;
    const double near1 = 1.25 * tol;
    std::int64_t sampledNear = 0;
    std::int32_t sampled = 0;
    for (std::int32_t s = 0; s < kSampled; ++s) {
        const float* q = x + static_cast<std::int64_t>(s) * n / kSampled;
        if (!regular(q)) continue;
        ++sampled;
        for (std::int32_t j = 0; j < n; ++j) {
            sampledNear += std::fabs(static_cast<double>(x[j]) - q[0]) <= near0 &&
                           std::fabs(static_cast<double>(x[j + 1]) - q[1]) <= near1;
        }
    }
    if (sampled > 0) pairs += static_cast<double>(n - irregular) * (0.5 * sampledNear / sampled + irregular);
    return pairs / n;
}

CountMethod chooseCountMethod(const float* x, std::int32_t n, std::int32_t m, float tol) {
    // The tree's node test keeps a bit per component; wider templates stay on the grid.
    if (n < kFewestForTree || m + 1 > 31) return CountMethod::grid;
    return gridPairsPerTemplate(x, n, tol) > kTreePairsPerTemplate ? CountMethod::tree : CountMethod::grid;
}

}  // namespace nq
