#pragma once
// Everything one kernel makes of one course, for comparing kernels bit for bit. Used by the
// differential tests and the engine fuzz target, so it aborts rather than asserts.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/template_matching.hpp"

namespace nq::testing {

struct KernelOutcome {
    float sumM;
    std::vector<std::int32_t> countM;
    std::vector<std::int32_t> countM1;
    std::uint32_t sampleEntropy;
    std::uint32_t approximateEntropy;

    bool operator==(const KernelOutcome& other) const {
        return std::bit_cast<std::uint32_t>(sumM) == std::bit_cast<std::uint32_t>(other.sumM) &&
               countM == other.countM && countM1 == other.countM1 && sampleEntropy == other.sampleEntropy &&
               approximateEntropy == other.approximateEntropy;
    }
};

// Matches and measures x with tolerance r * scale, in a run of its own.
inline KernelOutcome runKernel(MatchKernel kernel, const std::vector<float>& x, std::int32_t m, float r, float scale) {
    const auto t = static_cast<std::int32_t>(x.size());
    MatchCounts counts;
    MatchWorkspace workspace;
    if (!obtainMatchCounts(t, counts) || !obtainMatchWorkspace(t, m, kernel, workspace)) std::abort();
    KernelOutcome o;
    o.sumM = countTemplateMatches(x.data(), t, m, scale * r, counts, workspace);
    o.countM.assign(counts.countM.get(), counts.countM.get() + t);
    o.countM1.assign(counts.countM1.get(), counts.countM1.get() + t);
    const CourseEntropy e = measureTimeCourse(x.data(), t, m, r, scale, counts, workspace);
    o.sampleEntropy = std::bit_cast<std::uint32_t>(e.sampleEntropy);
    o.approximateEntropy = std::bit_cast<std::uint32_t>(e.approximateEntropy);
    return o;
}

}  // namespace nq::testing
