// The kernel table, the kernel a run chooses, the phases each kernel runs, and every kernel
// against the reference: whole count arrays, sumM and result bits, over a loop of distribution x
// length x dimension x tolerance that includes ties exactly at tol, lattice inputs, NaN and
// infinite samples, huge and subnormal magnitudes, and every special tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/bitset/bitset.hpp"
#include "engine/choice/choice.hpp"
#include "engine/entropy.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/template_matching.hpp"
#include "engine/tree/tree.hpp"
#include "engine/vector_paths.hpp"
#include "synthetic/courses.hpp"
#include "tests/support/kernel_checks.hpp"
#include "tests/support/kernel_outcome.hpp"
#include "tests/support/kernel_param.hpp"
#include "tests/support/test_support.hpp"

namespace nq {
namespace {

using synthetic::Shape;
using test::bits;
using test::KernelOutcome;

TEST(KernelTable, HoldsTheKernelsOfThisBuildReferenceFirst) {
    std::vector<std::string> names;
    for (const MatchKernel& kernel : matchKernels()) names.emplace_back(kernel.name);
#if defined(NQUILLET_AVX2)
    EXPECT_EQ(names, (std::vector<std::string>{"reference", "tree", "grid", "grid-tree", "bitset", "tree-avx2",
                                               "grid-avx2", "grid-tree-avx2", "bitset-avx2",
                                               "bitset-avx512"}));
#else
    EXPECT_EQ(names, (std::vector<std::string>{"reference", "tree", "grid", "grid-tree", "bitset"}));
#endif
    EXPECT_EQ(&referenceKernel(), &matchKernels()[0]);
    for (const MatchKernel& kernel : matchKernels()) EXPECT_EQ(findMatchKernel(kernel.name), &kernel);
    EXPECT_EQ(findMatchKernel("windowed"), nullptr);
}

TEST(KernelTable, ARunChoosesThePinnedKernelOrTheFastestThisCpuRuns) {
    EXPECT_EQ(chooseMatchKernel().name, test::expectedRunKernel());
    EXPECT_TRUE(chooseMatchKernel().available());
}

TEST(KernelTable, AKernelThisCpuCannotRunGetsNoWorkspace) {
    const MatchKernel never{"never", KernelMethod::reference, referenceKernel().paths, [] { return false; },
                            referenceKernel().obtainWork, referenceKernel().pairPhase};
    MatchWorkspace workspace;
    EXPECT_FALSE(obtainMatchWorkspace(10, 2, never, workspace));
    EXPECT_EQ(workspace.kernel, nullptr);
}

using KernelPhases = test::KernelTest<>;

TEST_P(KernelPhases, AreTheOnesThatRun) {
    const std::vector<float> x = synthetic::makeSeries(Shape::ar1, 200, 1);
    auto [counts, workspace] = test::engineFor(200, 2, kernel());
    EXPECT_TRUE(workspace.trace.pairPhase.empty());
    measureTimeCourse(x.data(), 200, 2, 0.2f, synthetic::standardDeviation(x), counts, workspace);
    EXPECT_EQ(workspace.kernel, &kernel());
    EXPECT_TRUE(test::ranItsOwnPhases(kernel(), workspace.trace));
}

INSTANTIATE_TEST_SUITE_P(Table, KernelPhases, ::testing::ValuesIn(test::everyKernel()), test::kernelTestName);

// A course longer than the grid's work arrays once allowed (blocks under 2^32 bytes: about
// 2.1e8 samples) gets its work memory on every kernel, as it does on the reference, which needs
// none. Where this machine cannot lend that much address space, the case says SKIP.
using LongCourse = test::KernelTest<>;

TEST_P(LongCourse, GetsItsWorkMemory) {
    constexpr std::int32_t kLength = 220'000'000;
    const std::uint64_t bytes = gridSizes(kLength, 2).bytes;
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's allocator shadows all of it: seconds of work for nothing it could find.
    std::printf("SKIP %s: not under AddressSanitizer\n", ::testing::UnitTest::GetInstance()->current_test_info()->name());
    GTEST_SKIP();
#endif
    // Address space only: nothing is written, so nothing is committed.
    const std::unique_ptr<char[]> probe(new (std::nothrow) char[bytes]);
    if (!probe) {
        std::printf("SKIP %s: this machine lends no %llu bytes\n",
                    ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                    static_cast<unsigned long long>(bytes));
        GTEST_SKIP();
    }
    MatchWorkspace workspace;
    EXPECT_TRUE(obtainMatchWorkspace(kLength, 2, kernel(), workspace));
}

INSTANTIATE_TEST_SUITE_P(Table, LongCourse, ::testing::ValuesIn(test::everyKernel()), test::kernelTestName);

enum class Variant { plain, nanSamples, infiniteSamples, huge, subnormal };

std::vector<float> makeInput(Shape shape, Variant variant, std::int32_t t, std::uint64_t seed) {
    std::vector<float> x = synthetic::makeSeries(shape, t, seed);
    synthetic::SeriesGenerator g(seed + 1000);
    for (float& v : x) {
        switch (variant) {
            case Variant::plain: break;
            case Variant::nanSamples:
                if (g.next() % 7 == 0) v = std::numeric_limits<float>::quiet_NaN();
                break;
            case Variant::infiniteSamples:
                if (g.next() % 7 == 0) v = g.next() % 2 ? INFINITY : -INFINITY;
                break;
            case Variant::huge: v *= 1e37f; break;
            case Variant::subnormal: v *= 1e-41f; break;
        }
    }
    return x;
}

std::vector<float> tolerancesFor(const std::vector<float>& x) {
    const float sd = synthetic::standardDeviation(x);
    return {0.2f * sd, 0.5f * sd, 1.0f, 2.0f, 0.0f, -0.0f, -1.0f,
            std::numeric_limits<float>::quiet_NaN(), INFINITY, 1e-45f, FLT_MAX};
}

using AgainstTheReference = test::KernelTest<>;

TEST_P(AgainstTheReference, GivesItsCountsAndBitsOnEveryInput) {
    const Shape shapes[] = {Shape::gaussian, Shape::ar1, Shape::randomWalk, Shape::integers, Shape::constantStretches};
    const Variant variants[] = {Variant::plain, Variant::nanSamples, Variant::infiniteSamples, Variant::huge,
                                Variant::subnormal};
    const std::int32_t lengths[] = {2, 3, 4, 5, 7, 8, 9, 11, 15, 16, 17, 24, 31, 33, 64, 65, 130};
    const std::int32_t dimensions[] = {2, 3, 5, 7, 8, 10};
    std::uint64_t seed = 0;
    for (Shape shape : shapes) {
        for (Variant variant : variants) {
            for (std::int32_t t : lengths) {
                const std::vector<float> x = makeInput(shape, variant, t, ++seed);
                for (std::int32_t m : dimensions) {
                    if (t < m) continue;
                    for (float tol : tolerancesFor(x)) {
                        ASSERT_TRUE(sameAsTheReference(kernel(), x, m, tol))
                            << "shape " << static_cast<int>(shape) << " variant " << static_cast<int>(variant);
                    }
                }
            }
        }
    }
}

TEST_P(AgainstTheReference, AgreesOnLongCoursesWithTiesAtTheTolerance) {
    // Integer samples with whole-number tolerances put many differences exactly at tol.
    for (std::int32_t t : {1000, 2003}) {
        for (Shape shape : {Shape::integers, Shape::randomWalk, Shape::ar1}) {
            const std::vector<float> x = synthetic::makeSeries(shape, t, static_cast<std::uint64_t>(t));
            for (float tol : {1.0f, 2.0f, 3.0f, 0.2f * synthetic::standardDeviation(x)}) {
                ASSERT_TRUE(sameAsTheReference(kernel(), x, 2, tol)) << "shape " << static_cast<int>(shape);
            }
        }
    }
}

// Samples on a lattice base + k * tol, each moved by up to 2 ulps either way: many differences
// land exactly at tol or a rounding either side of it, where a cell index that rounds the wrong
// way would put a matching pair further apart than the grid looks.
std::vector<float> latticeCourse(std::int32_t t, float base, float tol, std::uint64_t seed) {
    synthetic::SeriesGenerator g(seed);
    std::vector<float> x(static_cast<std::size_t>(t));
    for (float& v : x) {
        const double k = static_cast<double>(g.next() % 8);
        v = static_cast<float>(static_cast<double>(base) + k * static_cast<double>(tol));
        const int ulps = static_cast<int>(g.next() % 5) - 2;
        for (int u = 0; u < std::abs(ulps); ++u) v = std::nextafter(v, ulps > 0 ? INFINITY : -INFINITY);
    }
    return x;
}

TEST_P(AgainstTheReference, AgreesOnLatticeInputs) {
    const float tolerances[] = {0.1f, 0.3f, 1.0f / 3.0f, 0.7f, 1e-3f, 12.5f, 3.0f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f};
    const float bases[] = {0.0f, 1.0f, -2.5f, 100.0f, 1e4f, 0.1f};
    std::uint64_t seed = 0;
    for (float tol : tolerances) {
        for (float base : bases) {
            for (int repeat = 0; repeat < 4; ++repeat) {
                const std::vector<float> x = latticeCourse(64, base, tol, ++seed);
                for (std::int32_t m : {2, 3}) {
                    ASSERT_TRUE(sameAsTheReference(kernel(), x, m, tol)) << "base " << base << " seed " << seed;
                }
            }
        }
    }
}

// Courses built to put many templates in whole nodes of the tree, and on its edges: lattices
// with tolerances at their spacing, constant runs, and NaN and infinite samples alone, periodic,
// in long stretches and at every other sample.
enum class Pattern {
    lattice,
    quarterLattice,
    constant,
    longConstantRuns,
    isolatedNan,
    periodicNan,
    nanStretch,
    everyOtherNan,
    periodicInfinity,
    infinityStretch,
    everyOtherInfinity,
    nanAndInfinityMixed,
};

std::vector<float> patterned(Pattern pattern, std::int32_t t, std::uint64_t seed) {
    synthetic::SeriesGenerator g(seed);
    std::vector<float> x = synthetic::makeSeries(Shape::ar1, t, seed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::int32_t i = 0; i < t; ++i) {
        float& v = x[static_cast<std::size_t>(i)];
        switch (pattern) {
            case Pattern::lattice: v = static_cast<float>(g.next() % 5); break;
            case Pattern::quarterLattice: v = 0.25f * static_cast<float>(g.next() % 9); break;
            case Pattern::constant: v = 3.0f; break;
            case Pattern::longConstantRuns: v = static_cast<float>((i / 97) % 3); break;
            case Pattern::isolatedNan: v = i == t / 2 ? nan : v; break;
            case Pattern::periodicNan: v = i % 5 == 3 ? nan : v; break;
            case Pattern::nanStretch: v = i >= t / 3 && i < t / 3 + 60 ? nan : v; break;
            case Pattern::everyOtherNan: v = i % 2 == 0 ? nan : v; break;
            case Pattern::periodicInfinity: v = i % 7 == 0 ? (i % 14 == 0 ? INFINITY : -INFINITY) : v; break;
            case Pattern::infinityStretch: v = i >= t / 4 && i < t / 4 + 40 ? INFINITY : v; break;
            case Pattern::everyOtherInfinity: v = i % 2 == 1 ? -INFINITY : v; break;
            case Pattern::nanAndInfinityMixed: {
                const std::uint32_t u = g.next() % 10;
                v = u == 0 ? nan : u == 1 ? INFINITY : u == 2 ? -INFINITY : static_cast<float>(g.next() % 3);
                break;
            }
        }
    }
    return x;
}

TEST_P(AgainstTheReference, GivesItsCountsOnLatticesConstantRunsAndNanOrInfinityPatterns) {
    const Pattern patterns[] = {Pattern::lattice,         Pattern::quarterLattice,   Pattern::constant,
                                Pattern::longConstantRuns, Pattern::isolatedNan,      Pattern::periodicNan,
                                Pattern::nanStretch,       Pattern::everyOtherNan,    Pattern::periodicInfinity,
                                Pattern::infinityStretch,  Pattern::everyOtherInfinity, Pattern::nanAndInfinityMixed};
    std::uint64_t seed = 0;
    for (Pattern pattern : patterns) {
        const std::vector<float> x = patterned(pattern, 400, ++seed);
        for (std::int32_t m : {2, 3, 10}) {
            for (float tol : {0.0f, 0.25f, 1.0f, 1e-45f, FLT_MAX}) {
                ASSERT_TRUE(sameAsTheReference(kernel(), x, m, tol)) << "pattern " << static_cast<int>(pattern);
            }
        }
    }
}

TEST_P(AgainstTheReference, NeedsNoWorkMemoryForToleranceThatMatchesNothingOrEverything) {
    const std::vector<float> x = synthetic::makeSeries(Shape::ar1, 1000, 9);
    for (float tol : {std::numeric_limits<float>::quiet_NaN(), -1.0f, -INFINITY, INFINITY}) {
        ASSERT_FALSE(toleranceNeedsWork(tol));
        const KernelOutcome want = test::outcomeOf(referenceKernel(), x, 2, tol, 1.0f);
        MatchCounts counts = test::countsFor(1000);
        MatchWorkspace workspace;
        ASSERT_TRUE(obtainMatchWorkspace(0, 2, kernel(), workspace));
        const CourseEntropy e = measureTimeCourse(x.data(), 1000, 2, tol, 1.0f, counts, workspace);
        EXPECT_EQ(test::firstCounts(counts.countM.get(), 1000), want.countM) << tol;
        EXPECT_EQ(test::firstCounts(counts.countM1.get(), 1000), want.countM1) << tol;
        EXPECT_EQ(bits(e.sampleEntropy), want.sampleEntropy) << tol;
        EXPECT_EQ(bits(e.approximateEntropy), want.approximateEntropy) << tol;
    }
    EXPECT_TRUE(toleranceNeedsWork(0.0f));
    EXPECT_TRUE(toleranceNeedsWork(FLT_MAX));
}

INSTANTIATE_TEST_SUITE_P(Table, AgainstTheReference, ::testing::ValuesIn(test::fastKernels()),
                         test::kernelTestName);

// The vector paths of the bitset kernels this build and this CPU run, each once, in the table's
// order: every form a run could take.
std::vector<const VectorPaths*> bitsetPathsHere() {
    std::vector<const VectorPaths*> forms;
    for (const MatchKernel& kernel : matchKernels()) {
        if (kernel.method != KernelMethod::bitset || !kernel.available()) continue;
        if (std::find(forms.begin(), forms.end(), kernel.paths) == forms.end()) forms.push_back(kernel.paths);
    }
    return forms;
}

// Each form this build and CPU run is tested, and the one a run takes is the last of them.
TEST(BitsetCount, TestsEveryFormTheCpuRuns) {
    const std::vector<const VectorPaths*> forms = bitsetPathsHere();
    ASSERT_FALSE(forms.empty());
    EXPECT_EQ(forms.front(), &kPortablePaths);
#if defined(NQUILLET_AVX2)
    std::vector<const VectorPaths*> want{&kPortablePaths};
    if (__builtin_cpu_supports("avx2")) want.push_back(&kAvx2Paths);
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512vpopcntdq")) {
        want.push_back(&kAvx512Paths);
    }
    EXPECT_EQ(forms, want);
#else
    EXPECT_EQ(forms.size(), 1u);
#endif
#if !defined(NQUILLET_PINNED_KERNEL)
    EXPECT_EQ(chooseMatchKernel().paths, forms.back());
#endif
}

// The bitsets' counts straight from the method, in every form this CPU runs, against the reference
// pair scan, from t = m + 2 through the kernels' crossover to the longest course the method
// takes: sets that fill their words, vectors and rows exactly or by a position more, m from 2 to
// 10 (a row's extra words from one vector to three), ties at tol, NaN and infinite samples.
::testing::AssertionResult bitsetsGiveTheReferenceCounts(const std::vector<float>& x, std::int32_t m, float tol,
                                                         BitsetWork& work) {
    const auto t = static_cast<std::int32_t>(x.size());
    const std::int32_t n = t - m;
    std::vector<std::int32_t> wantM(n), wantM1(n);
    referencePairScan(x.data(), n, m, tol, wantM.data(), wantM1.data());
    for (const VectorPaths* paths : bitsetPathsHere()) {
        // Each form sorts afresh: a rank it leaves unwritten must not keep the form before it's.
        std::fill_n(work.sorted.get(), work.capacity + 8, 0.0f);
        std::fill_n(work.positionOf.get(), work.capacity + 8, 0);
        std::vector<std::int32_t> gotM(n), gotM1(n);
        paths->bitsetPairCounts(x.data(), n, m, tol, gotM.data(), gotM1.data(), work);
        for (std::int32_t i = 0; i < n; ++i) {
            if (gotM[i] == wantM[i] && gotM1[i] == wantM1[i]) continue;
            return ::testing::AssertionFailure()
                   << "the " << paths->bitset << " bitsets differ at t " << t << " m " << m << " tol " << tol
                   << ": template " << i << " has " << gotM[i] << " and " << gotM1[i] << " matches, the reference "
                   << wantM[i] << " and " << wantM1[i];
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(BitsetCount, GivesTheReferenceCountsFromShortCoursesToTheLongestItTakes) {
    BitsetWork work;
    ASSERT_TRUE(obtainBitsetArrays(kBitsetMostSamples, 10, work));
    const std::pair<Shape, Variant> kinds[] = {
        {Shape::gaussian, Variant::plain},         {Shape::ar1, Variant::nanSamples},
        {Shape::integers, Variant::plain},         {Shape::constantStretches, Variant::infiniteSamples},
        {Shape::randomWalk, Variant::subnormal},   {Shape::ar1, Variant::huge},
        {Shape::integers, Variant::infiniteSamples},
    };
    std::uint64_t seed = 500;
    for (const std::int32_t t : {4, 5, 12, 13, 63, 64, 65, 66, 129, 255, 256, 257, 258, 300}) {
        for (const auto& [shape, variant] : kinds) {
            const std::vector<float> x = makeInput(shape, variant, t, ++seed);
            for (std::int32_t m = 2; m <= 10 && m + 2 <= t; ++m) {
                for (const float tol : tolerancesFor(x)) {
                    if (!toleranceNeedsWork(tol)) continue;
                    ASSERT_TRUE(bitsetsGiveTheReferenceCounts(x, m, tol, work))
                        << "shape " << static_cast<int>(shape) << " variant " << static_cast<int>(variant);
                }
            }
        }
    }
    // Past the crossover: the longest courses, with whole-number ties and NaN and infinite samples.
    for (const std::int32_t t : {1000, 1025, 2048}) {
        for (const auto& [shape, variant] : {std::pair{Shape::ar1, Variant::plain}, std::pair{Shape::integers, Variant::plain},
                                             std::pair{Shape::ar1, Variant::nanSamples},
                                             std::pair{Shape::gaussian, Variant::infiniteSamples}}) {
            const std::vector<float> x = makeInput(shape, variant, t, ++seed);
            for (const std::int32_t m : {2, 10}) {
                for (const float tol : {0.3f * synthetic::standardDeviation(x), 1.0f}) {
                    if (!toleranceNeedsWork(tol)) continue;  // the deviation of a course with infinities
                    ASSERT_TRUE(bitsetsGiveTheReferenceCounts(x, m, tol, work))
                        << "shape " << static_cast<int>(shape) << " variant " << static_cast<int>(variant);
                }
            }
        }
    }
}

TEST(BitsetCount, GivesTheReferenceCountsOnLatticesAndNanOrInfinityPatterns) {
    BitsetWork work;
    ASSERT_TRUE(obtainBitsetArrays(kBitsetMostSamples, 10, work));
    std::uint64_t seed = 900;
    for (const float tol : {0.1f, 1.0f / 3.0f, 0.7f, 1e-3f, 12.5f, 0.25f, 1.0f}) {
        for (const float base : {0.0f, -2.5f, 1e4f}) {
            const std::vector<float> x = latticeCourse(300, base, tol, ++seed);
            for (const std::int32_t m : {2, 3}) ASSERT_TRUE(bitsetsGiveTheReferenceCounts(x, m, tol, work)) << base;
        }
    }
    for (const Pattern pattern :
         {Pattern::lattice, Pattern::quarterLattice, Pattern::constant, Pattern::longConstantRuns, Pattern::isolatedNan,
          Pattern::periodicNan, Pattern::nanStretch, Pattern::everyOtherNan, Pattern::periodicInfinity,
          Pattern::infinityStretch, Pattern::everyOtherInfinity, Pattern::nanAndInfinityMixed}) {
        const std::vector<float> x = patterned(pattern, 400, ++seed);
        for (const std::int32_t m : {2, 5, 10}) {
            for (const float tol : {0.0f, 0.25f, 1.0f, 1e-45f, FLT_MAX}) {
                ASSERT_TRUE(bitsetsGiveTheReferenceCounts(x, m, tol, work)) << "pattern " << static_cast<int>(pattern);
            }
        }
    }
}

// A finite course is ranked within its buckets from the samples beside each one where no bucket
// holds more than 8, and from each bucket's start otherwise: buckets of 7, 8 and 9 equal samples
// and of samples so near that they share a bucket, in falling order, on either side of that
// limit; and shorter courses after longer ones in the same work memory, whose samples past the
// shorter course's end must not count.
TEST(BitsetCount, RanksFiniteCoursesWithFullBucketsAndAfterLongerCourses) {
    for (const std::int32_t crowd : {7, 8, 9, 17}) {
        for (const bool equal : {true, false}) {
            // Work memory of its own, which no course before left right by chance.
            BitsetWork work;
            ASSERT_TRUE(obtainBitsetArrays(200, 3, work));
            // Distinct samples a bucket's width apart, then the crowd from position 3 on, far above
            // them (a bucket of its own), each a little below the one before unless equal.
            std::vector<float> x(200);
            for (std::size_t p = 0; p < x.size(); ++p) x[p] = static_cast<float>(p * 73 % 200);
            for (std::int32_t k = 0; k < crowd; ++k) x[static_cast<std::size_t>(k + 3)] = equal ? 300.0f : 300.0f - 1e-4f * k;
            for (const std::int32_t m : {2, 3}) {
                for (const float tol : {0.0f, 1.5e-4f, 2.0f}) {
                    ASSERT_TRUE(bitsetsGiveTheReferenceCounts(x, m, tol, work)) << crowd << " " << equal;
                }
            }
        }
    }
    BitsetWork work;
    ASSERT_TRUE(obtainBitsetArrays(kBitsetMostSamples, 10, work));
    std::uint64_t seed = 1300;
    for (const std::int32_t t : {2048, 700, 40, 9, 300, 5}) {
        const std::vector<float> x = synthetic::makeSeries(Shape::ar1, t, ++seed);
        for (const std::int32_t m : {2, 3}) {
            ASSERT_TRUE(bitsetsGiveTheReferenceCounts(x, m, 0.2f * synthetic::standardDeviation(x), work)) << t;
        }
    }
}

// The bitset kernels count from bitsets where those count faster, as measured, and leave the
// rest to the grid or the tree; either way the reference's counts and bits.
struct BitsetChoice {
    std::int32_t t;
    std::int32_t m;
    float r;
    bool avx512Bitsets;    // with AVX2 and each 64-bit lane's popcount
    bool avx2Bitsets;      // with AVX2 alone
    bool portableBitsets;  // without
};

using BitsetKernel = test::KernelTest<>;

TEST_P(BitsetKernel, CountsFromBitsetsWhereTheyCountFaster) {
    const bool avx2 = kernel().paths != &kPortablePaths;
#if defined(NQUILLET_AVX2)
    const bool avx512 = kernel().paths == &kAvx512Paths;
#else
    const bool avx512 = false;
#endif
    const BitsetChoice choices[] = {
        {200, 2, 0.2f, true, true, false},     // short: bitsets with AVX2, sparse: the grid without
        {600, 2, 0.2f, true, false, false},    // bitsets with the lane popcount, else sparse: the grid
        {1002, 2, 0.1f, true, false, false},   // the longest the lane popcount takes whatever the course
        {1003, 2, 0.1f, false, false, false},  // and one more template: sparse, the grid
        {600, 3, 0.5f, true, true, true},      // dense: bitsets
        {1500, 5, 0.2f, true, true, false},    // m >= 4: bitsets with a vector popcount
        {2100, 3, 0.5f, false, false, false},  // longer than the bitsets take
    };
    for (const BitsetChoice& c : choices) {
        const std::vector<float> x = synthetic::makeSeries(Shape::ar1, c.t, static_cast<std::uint64_t>(c.t + c.m));
        const float tol = c.r * synthetic::standardDeviation(x);
        auto [counts, workspace] = test::engineFor(c.t, c.m, kernel());
        measureTimeCourse(x.data(), c.t, c.m, tol, 1.0f, counts, workspace);
        const bool bitsets = !avx2 ? c.portableBitsets : avx512 ? c.avx512Bitsets : c.avx2Bitsets;
        const std::string want = bitsets ? kernel().name : avx2 ? "grid-avx2" : "grid";
        EXPECT_EQ(workspace.trace.pairPhase, want) << "t " << c.t << " m " << c.m << " r " << c.r;
        ASSERT_TRUE(sameAsTheReference(kernel(), x, c.m, tol)) << "t " << c.t << " m " << c.m << " r " << c.r;
    }
}

std::vector<const MatchKernel*> bitsetKernels() {
    std::vector<const MatchKernel*> kernels;
    for (const MatchKernel* kernel : test::everyKernel()) {
        if (kernel->method == KernelMethod::bitset) kernels.push_back(kernel);
    }
    return kernels;
}

INSTANTIATE_TEST_SUITE_P(Table, BitsetKernel, ::testing::ValuesIn(bitsetKernels()), test::kernelTestName);

#if defined(NQUILLET_AVX2)
// The grid's vector forms, each on every course it could meet, against the portable ones: the
// AVX2 plan passes give the same plan, and the 4- and 8-lane visitors the same tallies, whichever
// of them a course's ranges would pick.
struct GridTallies {
    std::vector<std::int32_t> order;
    std::vector<std::uint32_t> components;  // as bits: NaN equals NaN
    std::vector<std::int32_t> groups;       // each group's five positions
    std::vector<std::int32_t> tallies;
    std::int64_t candidateSpan = 0;
    bool operator==(const GridTallies&) const = default;
};

GridTallies gridTallies(const std::vector<float>& x, std::int32_t m, float tol, const GridPasses& passes,
                        void (*visit)(const GridPlan&)) {
    const auto t = static_cast<std::int32_t>(x.size());
    const std::int32_t n = t - m;
    MatchWorkspace workspace;
    if (!obtainGridWork(t, m, workspace)) throw "cannot obtain the grid's arrays";
    const GridPlan plan = planGrid(x.data(), n, m, tol, workspace.work->grid, workspace.trace, passes);
    GridTallies out;
    out.candidateSpan = plan.candidateSpan;
    out.order.assign(plan.order, plan.order + n);
    for (std::int32_t k = 0; k < plan.stored; ++k) {
        for (std::int32_t s = 0; s < n; ++s) out.components.push_back(bits(plan.components[k * plan.padded + s]));
    }
    for (std::int32_t g = 0; g < plan.groupCount; ++g) {
        const PositionGroup& group = plan.groups[g];
        out.groups.insert(out.groups.end(), {group.first, group.end, group.ownEnd, group.nextLo, group.nextHi});
    }
    visit(plan);
    for (const std::int32_t* tally : {plan.rowM, plan.rowM1, plan.columnM, plan.columnM1}) {
        out.tallies.insert(out.tallies.end(), tally, tally + n);
    }
    return out;
}

TEST(GridVectorForms, GiveThePortablePlanTalliesAndCostSample) {
    if (!cpuHasAvx2()) {
        std::printf("SKIP %s: no AVX2 on this CPU\n", ::testing::UnitTest::GetInstance()->current_test_info()->name());
        GTEST_SKIP();
    }
    const GridPasses vectorPasses{finiteBoundsAvx2, cellIndicesAvx2, visitNarrow};
    const Shape shapes[] = {Shape::gaussian, Shape::ar1, Shape::randomWalk, Shape::integers, Shape::constantStretches};
    const Variant variants[] = {Variant::plain, Variant::nanSamples, Variant::infiniteSamples, Variant::huge,
                                Variant::subnormal};
    std::uint64_t seed = 0;
    for (Shape shape : shapes) {
        for (Variant variant : variants) {
            for (std::int32_t t : {4, 5, 9, 12, 13, 17, 40, 131, 600}) {
                const std::vector<float> x = makeInput(shape, variant, t, ++seed);
                for (std::int32_t m : {2, 3, 5, 9}) {
                    if (t < m + 2) continue;
                    for (float tol : tolerancesFor(x)) {
                        if (!toleranceNeedsWork(tol)) continue;
                        SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape) << " variant "
                                                          << static_cast<int>(variant) << " t " << t << " m " << m
                                                          << " tol " << tol);
                        const GridTallies want = gridTallies(x, m, tol, kPortableGridPasses, visitGridPortable);
                        ASSERT_EQ(gridTallies(x, m, tol, vectorPasses, visitNarrow), want) << "4 lanes";
                        ASSERT_EQ(gridTallies(x, m, tol, vectorPasses, visitWideShort), want) << "8 lanes, short";
                        ASSERT_EQ(gridTallies(x, m, tol, vectorPasses, visitWide), want) << "8 lanes";
                        const std::int32_t n = t - m;
                        for (std::int32_t centre : {0, n / 2}) {
                            const double q0 = x[centre];
                            const double q1 = x[centre + 1];
                            ASSERT_EQ(nearNeighboursAvx2(x.data(), n, q0, q1, 1.5 * tol, 1.25 * tol),
                                      nearNeighbours(x.data(), n, q0, q1, 1.5 * tol, 1.25 * tol))
                                << "near neighbours";
                        }
                    }
                }
            }
        }
    }
}
#endif

}  // namespace
}  // namespace nq
