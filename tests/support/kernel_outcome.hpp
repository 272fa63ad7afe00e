#pragma once
// Everything one kernel makes of one course, for comparing kernels bit for bit. Used by the
// differential tests and the engine fuzz target, so it aborts rather than asserts.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/template_matching.hpp"

namespace nq::test {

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

// Matches and measures x with tolerance r * scale with `kernel`, in a run of its own.
inline KernelOutcome outcomeOf(const MatchKernel& kernel, const std::vector<float>& x, std::int32_t m, float r,
                               float scale) {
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

// Prints an outcome on `out`, labelled, in full: the counts, sumM and the result bits.
inline void printOutcome(std::FILE* out, const char* label, const KernelOutcome& o) {
    auto printCounts = [out](const char* name, const std::vector<std::int32_t>& counts) {
        std::fprintf(out, "  %s:", name);
        for (std::int32_t c : counts) std::fprintf(out, " %d", c);
        std::fprintf(out, "\n");
    };
    std::fprintf(out, "%s: sumM %.9g (%08x), sample entropy %08x, approximate entropy %08x\n", label,
                 static_cast<double>(o.sumM), std::bit_cast<std::uint32_t>(o.sumM), o.sampleEntropy,
                 o.approximateEntropy);
    printCounts("countM", o.countM);
    printCounts("countM1", o.countM1);
}

}  // namespace nq::test
