// One course counted by several threads: the same counts, whole arrays, as on one thread, for
// every method and vector form; short courses on one thread; a stop from another thread ends
// every thread; a thread the system refuses leaves the counts as they are.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/course_threads.hpp"
#include "engine/entropy.hpp"
#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/kernel_work.hpp"
#include "engine/template_matching.hpp"
#include "engine/vector_paths.hpp"
#include "synthetic/courses.hpp"
#include "tests/support/kernel_checks.hpp"
#include "tests/support/kernel_outcome.hpp"
#include "tests/support/kernel_param.hpp"
#include "tests/support/test_support.hpp"

namespace nq {
namespace {

using synthetic::Shape;
using test::KernelOutcome;

// Long enough for the threads: the shortest course they take, and a little more.
constexpr std::int32_t kLong = kFewestTemplatesForCourseThreads + 2 + 500;

// x with about one sample in `every` NaN, at random.
std::vector<float> withNanSamples(std::vector<float> x, std::uint32_t every, std::uint64_t seed) {
    synthetic::SeriesGenerator g(seed);
    for (float& v : x) {
        if (g.next() % every == 0) v = std::numeric_limits<float>::quiet_NaN();
    }
    return x;
}

// Everything a kernel makes of x at tolerance tol (r = tol, scale 1) with `threads` course
// threads, its templates' components `delay` apart, and what the trace says ran.
struct Threaded {
    KernelOutcome outcome;
    std::string pairPhase;
    std::int32_t courseThreads;
};

Threaded countOn(const MatchKernel& kernel, const std::vector<float>& x, std::int32_t m, float tol,
                 std::int32_t threads, std::int32_t delay = 1) {
    const auto t = static_cast<std::int32_t>(x.size());
    MatchCounts counts;
    MatchWorkspace workspace;
    if (!obtainMatchCounts(t, counts) || !obtainMatchWorkspace(t, m, kernel, workspace, threads)) std::abort();
    EXPECT_EQ(workspace.courseThreads, threads);
    Threaded got;
    got.outcome.sumM = countTemplateMatches(x.data(), t, m, tol, counts, workspace, delay);
    got.outcome.countM.assign(counts.countM.get(), counts.countM.get() + t);
    got.outcome.countM1.assign(counts.countM1.get(), counts.countM1.get() + t);
    got.pairPhase = workspace.trace.pairPhase;
    got.courseThreads = workspace.trace.courseThreads;
    const CourseEntropy e = measureTimeCourse(x.data(), t, m, tol, 1.0f, counts, workspace, delay);
    got.outcome.sampleEntropy = std::bit_cast<std::uint32_t>(e.sampleEntropy);
    got.outcome.approximateEntropy = std::bit_cast<std::uint32_t>(e.approximateEntropy);
    return got;
}

// Courses that take each method of the kernels that choose: the grid (white noise, a few NaN
// samples, whose templates the grid compares with every template), the tree (a constant
// stretch, every other sample NaN: groups of NaN patterns that credit each other), both.
struct ThreadCase {
    const char* name;
    std::vector<float> x;
    std::int32_t m;
    float tol;
    const char* method;  // what the kernels that choose run on it
    std::int32_t delay = 1;
};

std::vector<ThreadCase> threadCases() {
    const std::vector<float> noise = synthetic::makeSeries(Shape::gaussian, kLong, 31);
    const float noiseTol = 0.2f * synthetic::standardDeviation(noise);
    std::vector<float> everyOtherNan = synthetic::makeSeries(Shape::gaussian, kLong, 32);
    for (std::size_t i = 0; i < everyOtherNan.size(); i += 2) {
        everyOtherNan[i] = std::numeric_limits<float>::quiet_NaN();
    }
    std::vector<float> constant(kLong, 2.5f);
    return {
        {"white noise, m 2", noise, 2, noiseTol, "grid"},
        {"white noise, m 9", noise, 9, 1.5f * noiseTol, "grid"},
        {"white noise, one sample in 200 NaN", withNanSamples(noise, 200, 33), 2, noiseTol, "grid"},
        {"a quarter of the samples NaN at random", withNanSamples(noise, 4, 34), 2, noiseTol, "grid-and-tree"},
        {"every other sample NaN", everyOtherNan, 2, 0.1f, "tree"},
        {"constant, tol 0", constant, 3, 0.0f, "tree"},
        // Components a delay apart, shared out as without one.
        {"white noise, m 2, delay 3", noise, 2, noiseTol, "grid", 3},
        {"a quarter of the samples NaN at random, delay 2", withNanSamples(noise, 4, 36), 2, noiseTol, "grid-and-tree", 2},
        {"constant, tol 0, delay 2", constant, 3, 0.0f, "tree", 2},
    };
}

using ThreadedKernel = test::KernelTest<>;

TEST_P(ThreadedKernel, CountsALongCourseOnAnyNumberOfThreadsAsOnOne) {
    const bool avx2 = kernel().paths != &kPortablePaths;
    for (const ThreadCase& c : threadCases()) {
        const std::string method = kernel().method == KernelMethod::gridTree ? c.method
                                   : kernel().method == KernelMethod::grid   ? "grid"
                                                                             : "tree";
        // The grid alone visits every pair of the tree's courses: slow, and nothing new.
        if (kernel().method == KernelMethod::grid && method != c.method) continue;
        // And the tree alone scans the near pairs of white noise in its leaves: the NaN-laden
        // course is the one of the grid's that it counts across NaN patterns.
        if (kernel().method == KernelMethod::tree && std::string(c.method) == "grid") continue;
        const Threaded one = countOn(kernel(), c.x, c.m, c.tol, 1, c.delay);
        ASSERT_EQ(one.pairPhase, avx2 ? method + "-avx2" : method) << c.name;
        EXPECT_EQ(one.courseThreads, 1) << c.name;
        for (std::int32_t threads : {2, 3, 8}) {
            const Threaded many = countOn(kernel(), c.x, c.m, c.tol, threads, c.delay);
            EXPECT_EQ(many.pairPhase, one.pairPhase) << c.name << ", " << threads << " threads";
            EXPECT_EQ(many.courseThreads, threads) << c.name << ", " << threads << " threads";
            EXPECT_TRUE(many.outcome == one.outcome) << c.name << ", " << threads << " threads";
        }
    }
}

// Short courses stay on one thread, whatever the workspace has: from the threshold on, they take
// every thread asked for.
TEST_P(ThreadedKernel, TakesThreadsFromTheThresholdOn) {
    for (const std::int32_t n : {kFewestTemplatesForCourseThreads - 1, kFewestTemplatesForCourseThreads}) {
        const std::vector<float> x = synthetic::makeSeries(Shape::gaussian, n + 2, 35);
        const float tol = 0.2f * synthetic::standardDeviation(x);
        const Threaded got = countOn(kernel(), x, 2, tol, 4);
        EXPECT_EQ(got.courseThreads, n < kFewestTemplatesForCourseThreads ? 1 : 4) << n << " templates";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ThreadedKernel, ::testing::ValuesIn(test::gridOrTreeKernels()), test::kernelTestName);

// Each of the grid's visitors, visiting the positions in ranges with columns of their own, gives
// the rows and the summed columns of one whole visit, wherever the ranges cut the groups (odd
// starts included: the AVX2 visitors take two positions at a time).
TEST(GridVisitors, VisitInRangesAsWhole) {
    const auto visitors = gridVisitorsHere();
    const std::int32_t t = 5000;
    const std::vector<float> x = withNanSamples(synthetic::makeSeries(Shape::gaussian, t, 36), 100, 37);
    const float tol = 0.2f * synthetic::standardDeviation(x);
    for (std::int32_t m : {2, 9}) {
        const std::int32_t n = t - m;
        for (const auto& [name, visit] : visitors) {
            MatchWorkspace workspace;
            ASSERT_TRUE(obtainGridWork(t, m, workspace));
            GridPlan plan = planGrid(x.data(), n, m, tol, workspace.work->grid, workspace.trace);
            ASSERT_GT(plan.regularGroups, 10);
            ASSERT_LT(plan.regularGroups, plan.groupCount);  // the NaN templates' group too
            visit(plan);
            const std::int64_t padded = workspace.work->grid.padded;
            auto rowsOf = [&](const GridPlan& p) {
                std::vector<std::int32_t> rows(p.rowM, p.rowM + n);
                rows.insert(rows.end(), p.rowM1, p.rowM1 + n);
                return rows;
            };
            const std::vector<std::int32_t> wantRows = rowsOf(plan);
            const std::vector<std::int32_t> wantColumns(plan.columnM, plan.columnM + 2 * padded);
            // Cuts inside groups, at group bounds, next to each other, and an empty range.
            std::int32_t cuts[] = {0, 1, 2, 777, 777, plan.groups[5].first, plan.groups[5].first + 1, 3001,
                                   plan.groups[plan.regularGroups].first + 3, plan.n};
            std::sort(std::begin(cuts), std::end(cuts));
            std::fill_n(plan.rowM, 2 * padded, -1);
            std::vector<std::int32_t> summed(2 * padded, 0);
            for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
                std::vector<std::int32_t> columns(2 * padded, 0);
                GridPlan part = plan;
                part.columnM = columns.data();
                part.columnM1 = columns.data() + padded;
                part.visitFrom = cuts[k];
                part.visitTo = cuts[k + 1];
                visit(part);
                for (std::int64_t s = 0; s < 2 * padded; ++s) summed[s] += columns[s];
            }
            EXPECT_EQ(rowsOf(plan), wantRows) << name << " m " << m;
            EXPECT_EQ(summed, wantColumns) << name << " m " << m;
        }
    }
}

// A stop set by another thread while the threads count one long course ends all of them
// promptly: the call returns long before the count would end.
TEST(CourseThreads, StopFromAnotherThreadEndsThemAll) {
    struct StopCase {
        const char* kernel;
        std::vector<float> x;
        float tol;
    };
    // A constant course on the grid visits every pair (about 2 s on 4 threads); white noise
    // on the tree builds it and opens many nodes.
    const StopCase cases[] = {
        {"grid", std::vector<float>(200000, 1.0f), 0.5f},
        {"tree", synthetic::makeSeries(Shape::gaussian, 400000, 38), 0.2f},
    };
    for (const StopCase& c : cases) {
        const MatchKernel& kernel = *findMatchKernel(c.kernel);
        const auto t = static_cast<std::int32_t>(c.x.size());
        MatchCounts counts;
        MatchWorkspace workspace;
        ASSERT_TRUE(obtainMatchCounts(t, counts) && obtainMatchWorkspace(t, 2, kernel, workspace, 4));
        std::atomic<bool> stop{false};
        workspace.stop = &stop;
        const auto began = std::chrono::steady_clock::now();
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stop = true;
        });
        countTemplateMatches(c.x.data(), t, 2, c.tol, counts, workspace);
        const auto took = std::chrono::steady_clock::now() - began;
        stopper.join();
        // Generous: a template's partners and a tree level take milliseconds, even sanitized.
        EXPECT_LT(took, std::chrono::milliseconds(1500)) << c.kernel;
    }
}

// In a child process whose user may start no more threads: a course asked to be counted on 4
// threads is counted on the calling one, with the same counts. Exits 0 when so.
[[noreturn]] void countWithoutThreads(const std::vector<float>& x, float tol, const KernelOutcome& want) {
    const auto t = static_cast<std::int32_t>(x.size());
    MatchCounts counts;
    MatchWorkspace workspace;
    if (!obtainMatchCounts(t, counts) || !obtainMatchWorkspace(t, 2, *findMatchKernel("grid-tree"), workspace, 4)) {
        std::_Exit(3);
    }
    // Root may start threads past any limit: the child takes another user first.
    if (getuid() == 0 && setuid(65534) != 0) std::_Exit(4);
    const rlimit none{1, 1};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) std::_Exit(5);
    const float sumM = countTemplateMatches(x.data(), t, 2, tol, counts, workspace);
    const bool same = std::bit_cast<std::uint32_t>(sumM) == std::bit_cast<std::uint32_t>(want.sumM) &&
                      std::equal(want.countM.begin(), want.countM.end(), counts.countM.get()) &&
                      std::equal(want.countM1.begin(), want.countM1.end(), counts.countM1.get());
    std::_Exit(!same ? 1 : workspace.trace.courseThreads == 1 ? 0 : 2);
}

TEST(CourseThreads, ThreadsTheSystemRefusesLeaveTheCountsAsTheyAre) {
    const std::vector<float> x = withNanSamples(synthetic::makeSeries(Shape::gaussian, kLong, 39), 4, 40);
    const float tol = 0.2f;
    const KernelOutcome want = test::outcomeOf(*findMatchKernel("grid-tree"), x, 2, tol, 1.0f);
    EXPECT_EXIT(countWithoutThreads(x, tol, want), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace nq
