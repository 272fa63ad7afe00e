// Templates whose components are a delay apart: every kernel, the grid and the tree on their own,
// and cross matching, against a scan over all pairs written here, which knows nothing of the
// engine's split into a pair phase and the extra length-m templates.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/choice/choice.hpp"
#include "engine/cross_matching.hpp"
#include "engine/entropy.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/template_matching.hpp"
#include "engine/tree/tree.hpp"
#include "engine/vector_paths.hpp"
#include "synthetic/courses.hpp"
#include "tests/support/kernel_checks.hpp"
#include "tests/support/kernel_param.hpp"
#include "tests/support/test_support.hpp"

namespace nq {
namespace {

using synthetic::Shape;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// The Chebyshev distance of the templates at i and j over their components k = first..last-1,
// a NaN difference left out, as every kernel tests a pair.
float distance(const float* a, const float* b, std::int32_t first, std::int32_t last, std::int32_t delay) {
    float d = 0.0f;
    for (std::int32_t k = first; k < last; ++k) {
        const float e = std::fabs(a[k * delay] - b[k * delay]);
        if (e > d) d = e;
    }
    return d;
}

// What a course must give: the counts of every template of length m (n + delay of them) and of
// length m + 1 (n), from every pair among them, and the two entropies in the engine's rounding.
struct Expected {
    std::vector<std::int32_t> countM;
    std::vector<std::int32_t> countMAmongFirst;  // from the pairs of templates 0..n-1 alone
    std::vector<std::int32_t> countM1;
    float sumM;
    std::uint32_t sampleEntropy;
    std::uint32_t approximateEntropy;
};

// A sum of counts in single precision, term by term in template order (exact below 2^24).
float sumInSingle(const std::vector<std::int32_t>& counts, std::int32_t n) {
    float sum = 0.0f;
    for (std::int32_t q = 0; q < n; ++q) sum += static_cast<float>(counts[q]);
    return sum;
}

Expected bruteForce(const std::vector<float>& x, std::int32_t m, float tol, std::int32_t delay) {
    const auto t = static_cast<std::int32_t>(x.size());
    const std::int32_t n = t - m * delay;
    const std::int32_t templatesM = n + delay;
    Expected e;
    e.countM.assign(x.size(), 0);
    e.countM1.assign(x.size(), 0);
    e.countMAmongFirst.assign(x.size(), 0);
    std::int64_t pairsAmongFirst = 0;  // pairs of templates 0..n-1 at length m
    for (std::int32_t i = 0; i < templatesM; ++i) {
        for (std::int32_t j = i + 1; j < templatesM; ++j) {
            const float dm = distance(&x[i], &x[j], 0, m, delay);
            if (!(dm <= tol)) continue;
            ++e.countM[i];
            ++e.countM[j];
            if (j >= n) continue;
            ++pairsAmongFirst;
            ++e.countMAmongFirst[i];
            ++e.countMAmongFirst[j];
            if (distance(&x[i], &x[j], m, m + 1, delay) <= tol) {
                ++e.countM1[i];
                ++e.countM1[j];
            }
        }
    }
    // Sums of at most 2^24 are the exact integer totals, larger ones the single-precision chain.
    const auto sumOf = [n](const std::vector<std::int32_t>& counts, std::int64_t total) {
        return total <= (std::int64_t{1} << 24) ? static_cast<float>(total) : sumInSingle(counts, n);
    };
    std::int64_t totalM1 = 0;
    for (std::int32_t q = 0; q < n; ++q) totalM1 += e.countM1[q];
    e.sumM = sumOf(e.countMAmongFirst, 2 * pairsAmongFirst);
    const float sumM1 = sumOf(e.countM1, totalM1);
    e.sampleEntropy =
        std::bit_cast<std::uint32_t>(static_cast<float>(std::log(static_cast<double>(e.sumM / sumM1))));
    // Each mean's terms added in single precision in template order, each sum formed in double;
    // the length-m mean over all n + delay templates of that length.
    float phiM = 0.0f;
    float phiM1 = 0.0f;
    for (std::int32_t q = 0; q < templatesM; ++q) {
        phiM = static_cast<float>(std::log(static_cast<double>(e.countM[q]) + 1.0) + static_cast<double>(phiM));
    }
    for (std::int32_t q = 0; q < n; ++q) {
        phiM1 = static_cast<float>(std::log(static_cast<double>(e.countM1[q]) + 1.0) + static_cast<double>(phiM1));
    }
    const float a = phiM / static_cast<float>(templatesM);
    const float bigPhiM = static_cast<float>(static_cast<double>(a) - std::log(static_cast<double>(templatesM)));
    const auto nSingle = static_cast<float>(n);
    const float bigPhiM1 = phiM1 / nSingle - static_cast<float>(std::log(static_cast<double>(nSingle)));
    e.approximateEntropy = std::bit_cast<std::uint32_t>(bigPhiM - bigPhiM1);
    return e;
}

// One kernel's counts, sumM and entropies of x at tolerance tol, in a run of its own.
::testing::AssertionResult sameAsBruteForce(const MatchKernel& kernel, const std::vector<float>& x, std::int32_t m,
                                            float tol, std::int32_t delay, const Expected& want,
                                            std::string* pairPhase = nullptr) {
    const auto t = static_cast<std::int32_t>(x.size());
    auto [counts, workspace] = test::engineFor(t, m, kernel);
    const float sumM = countTemplateMatches(x.data(), t, m, tol, counts, workspace, delay);
    const std::vector<std::int32_t> gotM = test::firstCounts(counts.countM.get(), t);
    const std::vector<std::int32_t> gotM1 = test::firstCounts(counts.countM1.get(), t);
    const CourseEntropy e = measureTimeCourse(x.data(), t, m, tol, 1.0f, counts, workspace, delay);
    if (pairPhase != nullptr) *pairPhase = workspace.trace.pairPhase;
    const auto context = [&] {
        return std::string(" by ") + kernel.name + " at t " + std::to_string(t) + " m " + std::to_string(m) +
               " delay " + std::to_string(delay) + " tol " + std::to_string(tol);
    };
    for (std::int32_t i = 0; i < t; ++i) {
        if (gotM[i] != want.countM[i] || gotM1[i] != want.countM1[i]) {
            return ::testing::AssertionFailure() << "template " << i << " has " << gotM[i] << " and " << gotM1[i]
                                                 << " matches, not " << want.countM[i] << " and " << want.countM1[i]
                                                 << context();
        }
    }
    if (std::bit_cast<std::uint32_t>(sumM) != std::bit_cast<std::uint32_t>(want.sumM)) {
        return ::testing::AssertionFailure() << "sumM " << sumM << ", not " << want.sumM << context();
    }
    if (std::bit_cast<std::uint32_t>(e.sampleEntropy) != want.sampleEntropy ||
        std::bit_cast<std::uint32_t>(e.approximateEntropy) != want.approximateEntropy) {
        return ::testing::AssertionFailure()
               << "entropies " << e.sampleEntropy << " and " << e.approximateEntropy << ", not "
               << std::bit_cast<float>(want.sampleEntropy) << " and " << std::bit_cast<float>(want.approximateEntropy)
               << context();
    }
    // Where a pair phase has pairs to test, the kernel's own must have run.
    if (t - m * delay >= 2 && toleranceNeedsWork(tol)) {
        ::testing::AssertionResult own = test::ranItsOwnPhases(kernel, workspace.trace);
        if (!own) return own << context();
    }
    return ::testing::AssertionSuccess();
}

// The kinds of course, at any length: each with the tolerance it is measured at.
struct CourseKind {
    const char* name;
    std::vector<float> (*make)(std::int32_t t);
    float tol;
};

std::vector<float> noise(std::int32_t t) { return synthetic::makeSeries(Shape::gaussian, t, 31); }
// Integers 1 apart at tol 1: ties exactly at the tolerance on every component.
std::vector<float> integers(std::int32_t t) { return synthetic::makeSeries(Shape::integers, t, 32); }
std::vector<float> constant(std::int32_t t) { return std::vector<float>(static_cast<std::size_t>(t), 2.5f); }
std::vector<float> stretches(std::int32_t t) { return synthetic::makeSeries(Shape::constantStretches, t, 33); }
// NaN samples in a pattern that puts them in different components of different templates.
std::vector<float> nanPattern(std::int32_t t) {
    std::vector<float> x = synthetic::makeSeries(Shape::ar1, t, 34);
    for (std::int32_t i = 0; i < t; ++i) {
        if (i % 7 == 3 || i % 11 == 0) x[static_cast<std::size_t>(i)] = kNan;
    }
    return x;
}
std::vector<float> infinities(std::int32_t t) {
    std::vector<float> x = synthetic::makeSeries(Shape::ar1, t, 35);
    for (std::int32_t i = 0; i < t; ++i) {
        if (i % 9 == 4) x[static_cast<std::size_t>(i)] = i % 2 ? INFINITY : -INFINITY;
        if (i % 13 == 6) x[static_cast<std::size_t>(i)] = kNan;
    }
    return x;
}

// Samples far out at both ends of the course, where each component's range of samples begins
// and ends, farther the nearer the end: bounds taken over the wrong range leave some outside.
std::vector<float> extremesAtTheEnds(std::int32_t t) {
    std::vector<float> x = synthetic::makeSeries(Shape::gaussian, t, 36);
    for (std::int32_t j = 0; j < std::min(t, 10); ++j) {
        const float out = (j % 2 ? 1.0f : -1.0f) * (100.0f - 10.0f * static_cast<float>(j));
        x[static_cast<std::size_t>(j)] = out;
        x[static_cast<std::size_t>(t - 1 - j)] = -out;
    }
    return x;
}

const CourseKind kKinds[] = {
    {"extremes at the ends", extremesAtTheEnds, 0.3f},
    {"white noise", noise, 0.12f},        {"integers, ties at tol", integers, 1.0f},
    {"constant", constant, 0.0f},         {"constant stretches", stretches, 0.0f},
    {"NaN pattern", nanPattern, 0.4f},    {"infinities and NaN", infinities, 0.4f},
};

constexpr std::int32_t kDelays[] = {1, 2, 3, 7};
constexpr std::int32_t kDimensions[] = {2, 3, 5};

using DelayedKernel = test::KernelTest<>;

// Lengths from the shortest a delay allows (no template of length m + 1) through the bitsets'
// range to where the grid and the tree count alone.
TEST_P(DelayedKernel, GivesTheCountsAndBitsOfEveryPair) {
    for (const CourseKind& kind : kKinds) {
        for (std::int32_t delay : kDelays) {
            for (std::int32_t m : kDimensions) {
                const std::int32_t shortest = m * delay;
                for (std::int32_t t : {shortest, shortest + 1, shortest + 2, shortest + delay + 1, 60, 700}) {
                    const std::vector<float> x = kind.make(t);
                    const Expected want = bruteForce(x, m, kind.tol, delay);
                    ASSERT_TRUE(sameAsBruteForce(kernel(), x, m, kind.tol, delay, want)) << kind.name;
                }
            }
        }
    }
}

// Templates longer than the grid keeps side by side finish their components from the course.
TEST_P(DelayedKernel, GivesTheCountsOfLongTemplates) {
    for (std::int32_t delay : {2, 5}) {
        for (std::int32_t m : {8, 9}) {
            const std::vector<float> x = stretches(1500);
            ASSERT_TRUE(sameAsBruteForce(kernel(), x, m, 0.5f, delay, bruteForce(x, m, 0.5f, delay)));
            const std::vector<float> y = integers(1500);
            ASSERT_TRUE(sameAsBruteForce(kernel(), y, m, 9.0f, delay, bruteForce(y, m, 9.0f, delay)));
        }
    }
}

// Tolerances that need no pair test, with a delay.
TEST_P(DelayedKernel, GivesTheCountsOfSpecialTolerances) {
    const std::vector<float> x = nanPattern(300);
    for (float tol : {kNan, -1.0f, INFINITY, 0.0f}) {
        for (std::int32_t delay : {2, 7}) {
            ASSERT_TRUE(sameAsBruteForce(kernel(), x, 3, tol, delay, bruteForce(x, 3, tol, delay)));
        }
    }
}

// Component 1 of the templates runs over x[delay .. n - 1 + delay]: a template whose component 1
// is the lowest sample, near its end, matches one whose component 1 is the lowest sample before.
TEST_P(DelayedKernel, BucketsComponentOneToItsLastSample) {
    const std::int32_t m = 2;
    const std::int32_t delay = 3;
    const std::int32_t t = 200;
    const std::int32_t n = t - m * delay;
    std::vector<float> x = noise(t);
    x[97] = 0.5f;  // template 97: 0.5, -10
    x[97 + delay] = -10.0f;
    x[n - 1] = 0.5f;  // template n - 1: 0.5, -10.9, its component 1 the course's lowest sample
    x[n - 1 + delay] = -10.9f;
    ASSERT_TRUE(sameAsBruteForce(kernel(), x, m, 1.0f, delay, bruteForce(x, m, 1.0f, delay)));
}

INSTANTIATE_TEST_SUITE_P(Table, DelayedKernel, ::testing::ValuesIn(test::everyKernel()), test::kernelTestName);

// Long courses, where the kernels that choose take the grid, the tree or both: each method runs
// with a delay, with the counts of every pair.
struct LongCase {
    const char* name;
    std::vector<float> x;
    float tol;
    std::int32_t m;
    std::int32_t delay;
    std::string method;
};

std::vector<LongCase> longCases() {
    // Past the fewest templates for which the kernels consider the tree.
    const std::int32_t t = 8400;
    std::vector<float> white = synthetic::makeSeries(Shape::gaussian, t, 41);
    std::vector<float> quarterNan = white;
    synthetic::SeriesGenerator g(42);
    for (float& v : quarterNan) {
        if (g.next() % 4 == 0) v = kNan;
    }
    std::vector<float> constantWithNan(static_cast<std::size_t>(t), 2.5f);
    for (float& v : constantWithNan) {
        if (g.next() % 4 == 0) v = kNan;
    }
    const float sd = synthetic::standardDeviation(white);
    return {
        {"white noise", white, 0.2f * sd, 2, 3, "grid"},
        {"white noise", white, 0.2f * sd, 3, 7, "grid"},
        {"constant, tol 0", constant(t), 0.0f, 2, 2, "tree"},
        {"constant, a quarter NaN", constantWithNan, 0.0f, 3, 3, "tree"},
        {"a quarter NaN at random", quarterNan, 0.2f, 2, 2, "grid-and-tree"},
        {"a quarter NaN at random", quarterNan, 0.2f, 2, 7, "grid-and-tree"},
    };
}

using ChoosingDelayedKernel = test::KernelTest<>;

TEST_P(ChoosingDelayedKernel, RunsEachMethodWithTheCountsOfEveryPair) {
    const bool avx2 = kernel().paths != &kPortablePaths;
    // Every kernel meets the same courses: their pairs are counted here once.
    static const std::vector<LongCase> cases = longCases();
    static std::vector<Expected> wanted;
    for (std::size_t i = wanted.size(); i < cases.size(); ++i) {
        wanted.push_back(bruteForce(cases[i].x, cases[i].m, cases[i].tol, cases[i].delay));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LongCase& c = cases[i];
        const Expected& want = wanted[i];
        std::string method;
        ASSERT_TRUE(sameAsBruteForce(kernel(), c.x, c.m, c.tol, c.delay, want, &method)) << c.name;
        EXPECT_EQ(method, avx2 ? c.method + "-avx2" : c.method) << c.name << " delay " << c.delay;
    }
}

std::vector<const MatchKernel*> choosingKernels() {
    std::vector<const MatchKernel*> kernels;
    for (const MatchKernel* kernel : test::everyKernel()) {
        if (kernel->method == KernelMethod::gridTree || kernel->method == KernelMethod::bitset) kernels.push_back(kernel);
    }
    return kernels;
}

INSTANTIATE_TEST_SUITE_P(Table, ChoosingDelayedKernel, ::testing::ValuesIn(choosingKernels()), test::kernelTestName);

// The tree's counts with and without its copy of the templates and its credits, across NaN
// patterns, in every vector form: its leaf scans read the course itself without the copy.
TEST(DelayedTree, GivesTheCountsOfEveryPairInEveryForm) {
    const std::int32_t t = 3000;
    const std::vector<float> x = nanPattern(t);
    for (std::int32_t delay : {2, 3}) {
        for (std::int32_t m : {2, 3}) {
            const std::int32_t n = t - m * delay;
            const Expected want = bruteForce(x, m, 0.4f, delay);
            const std::vector<std::int32_t> wantM(want.countMAmongFirst.begin(), want.countMAmongFirst.begin() + n);
            const std::vector<std::int32_t> wantM1(want.countM1.begin(), want.countM1.begin() + n);
            const std::int64_t stride = t + 8;
            std::vector<std::int32_t> order(t), credit(4 * stride);
            std::vector<float> points((m + 1) * stride);
            for (const bool copy : {true, false}) {
                for (const bool credits : {true, false}) {
                    TreeWork tree;
                    ASSERT_TRUE(obtainTreeArraysBeside(t, m, order.data(), copy ? points.data() : nullptr, stride,
                                                       credits ? credit.data() : nullptr, tree));
                    for (const VectorPaths* paths : pathsHere()) {
                        std::vector<std::int32_t> gotM(n, -1), gotM1(n, -1);
                        treePairCounts(x.data(), n, m, 0.4f, gotM.data(), gotM1.data(), tree, *paths, delay);
                        EXPECT_EQ(gotM, wantM) << "copy " << copy << " credits " << credits << " m " << m
                                               << " delay " << delay;
                        EXPECT_EQ(gotM1, wantM1) << "copy " << copy << " credits " << credits << " m " << m
                                                 << " delay " << delay;
                    }
                }
            }
        }
    }
}

// The grid's AVX2 visitor in each of its forms, with a delay, on courses with and without
// samples outside the grid.
#if defined(NQUILLET_AVX2)
TEST(DelayedGrid, EveryVisitorFormGivesTheCountsOfEveryPair) {
    if (!cpuHasAvx2()) GTEST_SKIP();
    const std::int32_t t = 2000;
    for (const auto& make : {noise, infinities, extremesAtTheEnds}) {
        const std::vector<float> x = make(t);
        for (std::int32_t delay : {2, 7}) {
            for (std::int32_t m : {2, 3, 5, 9}) {
                const std::int32_t n = t - m * delay;
                const Expected want = bruteForce(x, m, 0.3f, delay);
                for (void (*visit)(const GridPlan&) : {visitNarrow, visitWideShort, visitWide, visitGridPortable}) {
                    MatchWorkspace workspace;
                    ASSERT_TRUE(obtainGridWork(t, m, workspace));
                    workspace.delay = delay;
                    const GridPasses passes{finiteBoundsAvx2, cellIndicesAvx2, visit};
                    std::vector<std::int32_t> gotM(n), gotM1(n);
                    gridPairScan(x.data(), n, m, 0.3f, gotM.data(), gotM1.data(), workspace, passes);
                    for (std::int32_t i = 0; i < n; ++i) {
                        ASSERT_EQ(gotM[i], want.countMAmongFirst[i]) << i << " m " << m << " delay " << delay;
                        ASSERT_EQ(gotM1[i], want.countM1[i]) << i << " m " << m << " delay " << delay;
                    }
                }
            }
        }
    }
}
#endif

// Cross matching: every template of x against every template of y, components a delay apart.
TEST(DelayedCrossMatching, CountsEveryPairOfTheTwoCourses) {
    const std::vector<float> x = nanPattern(230);
    const std::vector<float> y = synthetic::makeSeries(Shape::ar1, 170, 51);
    for (std::int32_t delay : {1, 2, 3, 7}) {
        for (std::int32_t m : {2, 3, 5}) {
            const auto nx = static_cast<std::int32_t>(x.size()) - m * delay;
            const auto ny = static_cast<std::int32_t>(y.size()) - m * delay;
            CrossPairs want;
            for (std::int32_t i = 0; i < nx; ++i) {
                for (std::int32_t j = 0; j < ny; ++j) {
                    if (!(distance(&x[i], &y[j], 0, m, delay) <= 0.5f)) continue;
                    ++want.pairsM;
                    if (distance(&x[i], &y[j], m, m + 1, delay) <= 0.5f) ++want.pairsM1;
                }
            }
            const CrossPairs got = countCrossMatches(x.data(), static_cast<std::int32_t>(x.size()), y.data(),
                                                     static_cast<std::int32_t>(y.size()), m, 0.5f, delay);
            EXPECT_EQ(got.pairsM, want.pairsM) << "m " << m << " delay " << delay;
            EXPECT_EQ(got.pairsM1, want.pairsM1) << "m " << m << " delay " << delay;
        }
    }
    // Courses of exactly m delay samples have no template of length m + 1.
    const CrossPairs none = countCrossMatches(x.data(), 6, y.data(), 6, 3, 0.5f, 2);
    EXPECT_EQ(none.pairsM, 0);
    EXPECT_EQ(none.pairsM1, 0);
}

}  // namespace
}  // namespace nq
