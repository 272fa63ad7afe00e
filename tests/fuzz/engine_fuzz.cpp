// The engine on arbitrary samples, m, r and scale values (any float bits: NaN, infinities, -0,
// subnormals). Every kernel must give the reference's counts and result bits, and the invariants
// hold: a length-(m+1) count never exceeds the length-m count of the same template, every match
// is counted from both sides, and the results are NaN exactly where they must be. A kernel that
// differs prints its outcome and the reference's before the abort.
//
// Input: byte 0 picks m (2..11), bytes 1-4 are r, bytes 5-8 the scale value, the rest the samples.

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/match_kernel.hpp"
#include "engine/template_matching.hpp"
#include "fuzz_target.hpp"
#include "tests/kernel_outcome.hpp"

namespace {

float floatAt(const std::uint8_t* bytes) {
    float v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const std::int32_t m = 2 + data[0] % 10;
    const float r = floatAt(data + 1);
    const float scale = floatAt(data + 5);
    std::vector<float> x;
    for (std::size_t i = 9; i + 4 <= size && x.size() < 400; i += 4) x.push_back(floatAt(data + i));
    const auto t = static_cast<std::int32_t>(x.size());
    if (t < m) return 0;
    const std::int32_t n = t - m;

    const auto want = nq::test::outcomeOf(nq::referenceKernel(), x, m, r, scale);
    std::int64_t totalM = 0;
    std::int64_t totalM1 = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        if (want.countM1[i] > want.countM[i]) std::abort();
        totalM += want.countM[i];
        totalM1 += want.countM1[i];
    }
    totalM += want.countM[n];
    if (totalM % 2 != 0 || totalM1 % 2 != 0) std::abort();
    const bool noMatch = totalM - 2 * static_cast<std::int64_t>(want.countM[n]) == 0;  // none among the first n
    if (std::isnan(std::bit_cast<float>(want.sampleEntropy)) != noMatch) std::abort();
    if (std::isnan(std::bit_cast<float>(want.approximateEntropy)) != (n == 0)) std::abort();

    for (const nq::MatchKernel& kernel : nq::matchKernels()) {
        if (&kernel == &nq::referenceKernel() || !kernel.available()) continue;
        const auto got = nq::test::outcomeOf(kernel, x, m, r, scale);
        if (got == want) continue;
        std::fprintf(stderr, "kernels differ at t %d, m %d, r %a, scale %a\n", t, m, static_cast<double>(r),
                     static_cast<double>(scale));
        nq::test::printOutcome(stderr, kernel.name, got);
        nq::test::printOutcome(stderr, "reference", want);
        std::abort();
    }
    return 0;
}
