// The engine on arbitrary samples, m, r and scale values (any float bits: NaN, infinities, -0,
// subnormals). Every kernel must give the reference's counts and result bits, and the invariants
// hold: a length-(m+1) count never exceeds the length-m count of the same template, every match
// is counted from both sides, and the results are NaN exactly where they must be. A kernel that
// differs prints its outcome and the reference's before the abort.
//
// Courses this short always go to the grid alone; so the grid and the tree counting together (the
// tree the pairs with a NaN among a template's first two components, the grid the others), which
// only long courses reach, is run on each input directly and checked against the reference's counts.
// So are the bitsets, in every form this CPU runs, which the kernels leave to the grid on some short
// courses.
//
// Input: byte 0 picks m (2..11), bytes 1-4 are r, bytes 5-8 the scale value, the rest the samples.

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/bitset/bitset.hpp"
#include "engine/entropy.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/match_kernel.hpp"
#include "engine/template_matching.hpp"
#include "engine/tree/tree.hpp"
#include "engine/vector_paths.hpp"
#include "fuzz_target.hpp"
#include "tests/support/kernel_outcome.hpp"

namespace {

float floatAt(const std::uint8_t* bytes) {
    float v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// The grid and the tree together, with each kernel that holds both, against the reference's pair
// counts over the first n templates.
void checkGridAndTree(const std::vector<float>& x, std::int32_t m, float tol) {
    const auto t = static_cast<std::int32_t>(x.size());
    const std::int32_t n = t - m;
    if (n < 2 || !nq::toleranceNeedsWork(tol)) return;
    std::vector<std::int32_t> wantM(n), wantM1(n);
    nq::referencePairScan(x.data(), n, m, tol, wantM.data(), wantM1.data());
    for (const nq::MatchKernel& kernel : nq::matchKernels()) {
        if (kernel.method != nq::KernelMethod::gridTree || !kernel.available()) continue;
        nq::MatchWorkspace workspace;
        if (!nq::obtainMatchWorkspace(t, m, kernel, workspace)) std::abort();
        nq::TreeWork& tree = workspace.work->tree;
        nq::buildTree(x.data(), n, m, tol, tree, *kernel.paths);
        if (!nq::treeSplitsForTheGrid(tree)) return;
        std::vector<std::int32_t> gotM(n), gotM1(n);
        nq::countWithTree(tree, gotM.data(), gotM1.data(), nq::TreePairs::nanInFirstTwo);
        nq::gridPairScan(x.data(), n, m, tol, gotM.data(), gotM1.data(), workspace, *kernel.paths->grid,
                         nq::GridTemplates::firstTwoNotNan);
        if (gotM == wantM && gotM1 == wantM1) continue;
        std::fprintf(stderr, "%s, grid and tree together, differs at t %d, m %d, tol %a\n", kernel.name, t, m,
                     static_cast<double>(tol));
        std::abort();
    }
}

// The bitsets of every form this CPU runs against the reference's pair counts over the first n templates.
void checkBitsets(const std::vector<float>& x, std::int32_t m, float tol) {
    const auto t = static_cast<std::int32_t>(x.size());
    const std::int32_t n = t - m;
    if (n < 2 || !nq::toleranceNeedsWork(tol)) return;
    std::vector<std::int32_t> wantM(n), wantM1(n);
    nq::referencePairScan(x.data(), n, m, tol, wantM.data(), wantM1.data());
    nq::BitsetWork work;
    if (!nq::obtainBitsetArrays(t, m, work)) std::abort();
    for (const nq::MatchKernel& kernel : nq::matchKernels()) {
        if (kernel.method != nq::KernelMethod::bitset || !kernel.available()) continue;
        std::vector<std::int32_t> gotM(n), gotM1(n);
        kernel.paths->bitsetPairCounts(x.data(), n, m, tol, gotM.data(), gotM1.data(), work);
        if (gotM == wantM && gotM1 == wantM1) continue;
        std::fprintf(stderr, "%s bitsets differ at t %d, m %d, tol %a\n", kernel.name, t, m, static_cast<double>(tol));
        std::abort();
    }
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
    checkGridAndTree(x, m, scale * r);
    checkBitsets(x, m, scale * r);
    return 0;
}
