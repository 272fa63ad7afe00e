// How the counts are made on long courses: the choice between the grid and the tree, the tree
// across NaN patterns, the two together, the kernels that choose, and a stop that leaves no pair
// counted; each against the reference kernel's counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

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
using test::KernelOutcome;

// The kernels that choose between the grid and the tree, on long courses where the choice
// matters: each must run the method it is meant to and still give the reference's counts.
struct ChoiceCase {
    const char* name;
    std::vector<float> x;
    float tol;
    CountMethod method;
};

// x with about one sample in `every` NaN, at random.
std::vector<float> withNanSamples(std::vector<float> x, std::uint32_t every, std::uint64_t seed) {
    synthetic::SeriesGenerator g(seed);
    for (float& v : x) {
        if (g.next() % every == 0) v = std::numeric_limits<float>::quiet_NaN();
    }
    return x;
}

std::vector<ChoiceCase> choiceCases() {
    const std::int32_t t = 10000;
    std::vector<float> everyOtherNan = synthetic::makeSeries(Shape::gaussian, t, 3);
    for (std::size_t i = 0; i < everyOtherNan.size(); i += 2) everyOtherNan[i] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> noise = synthetic::makeSeries(Shape::gaussian, t, 4);
    return {
        {"constant, tol 0", std::vector<float>(t, 2.5f), 0.0f, CountMethod::tree},
        {"every other sample NaN", everyOtherNan, 0.1f, CountMethod::tree},
        {"a quarter of the samples NaN at random", withNanSamples(noise, 4, 5), 0.2f, CountMethod::gridAndTree},
        {"constant, a quarter of its samples NaN", withNanSamples(std::vector<float>(t, 2.5f), 4, 7), 0.0f,
         CountMethod::tree},
        {"white noise", noise, 0.2f * synthetic::standardDeviation(noise), CountMethod::grid},
    };
}

TEST(CountMethod, GoesToTheTreeWhereTheGridWouldVisitMostPairs) {
    TreeWork tree;
    ASSERT_TRUE(obtainTreeArrays(10000, 2, INT64_MAX, tree));
    for (const ChoiceCase& c : choiceCases()) {
        const auto n = static_cast<std::int32_t>(c.x.size()) - 2;
        EXPECT_EQ(chooseCountMethod(c.x.data(), n, 2, c.tol, tree, kPortablePaths), c.method) << c.name;
    }
    // Short courses stay on the grid, whatever they hold.
    const std::vector<float> shortConstant(600, 1.0f);
    EXPECT_EQ(chooseCountMethod(shortConstant.data(), 598, 2, 0.0f, tree, kPortablePaths), CountMethod::grid);
}

// The pairs of two groups of different NaN patterns are counted from one side, which credits the
// other's positions: whole nodes, leaf positions scanned from the copy of the templates or,
// without one, from the course itself; and where there is no room for credits, from both sides.
TEST(TreeCount, GivesTheReferenceCountsAcrossNanPatterns) {
    for (std::int32_t m : {2, 3, 5}) {
        const std::int32_t t = 3000;
        const std::int32_t n = t - m;
        const std::vector<float> clean = synthetic::makeSeries(Shape::ar1, t, 11);
        const float tol = 0.3f * synthetic::standardDeviation(clean);
        const std::vector<float> x = withNanSamples(clean, 8, 12);
        std::vector<std::int32_t> wantM(n), wantM1(n);
        referencePairScan(x.data(), n, m, tol, wantM.data(), wantM1.data());

        const std::int64_t stride = t + 8;
        std::vector<std::int32_t> order(t), credit(4 * stride);
        std::vector<float> points((m + 1) * stride);
        struct Form {
            const char* name;
            bool copy;
            bool credits;
        };
        for (const Form form : {Form{"copy and credits", true, true}, Form{"credits alone", false, true},
                                Form{"copy alone", true, false}}) {
            TreeWork tree;
            ASSERT_TRUE(obtainTreeArraysBeside(t, m, order.data(), form.copy ? points.data() : nullptr, stride,
                                               form.credits ? credit.data() : nullptr, tree));
            for (const VectorPaths* paths : pathsHere()) {
                const bool avx2 = paths != &kPortablePaths;
                std::vector<std::int32_t> gotM(n, -1), gotM1(n, -1);
                treePairCounts(x.data(), n, m, tol, gotM.data(), gotM1.data(), tree, *paths);
                EXPECT_EQ(gotM, wantM) << form.name << " m " << m << " avx2 " << avx2;
                EXPECT_EQ(gotM1, wantM1) << form.name << " m " << m << " avx2 " << avx2;
            }
        }
    }
}

// Where both count, the tree takes every pair with a NaN among a template's first two components
// and the grid adds the others: together, the reference's counts, however the NaN samples lie.
TEST(GridAndTree, GiveTheReferenceCountsTogether) {
    const std::int32_t t = 3000;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> clean = synthetic::makeSeries(Shape::ar1, t, 21);
    const float tol = 0.3f * synthetic::standardDeviation(clean);
    std::vector<float> stretches = clean;
    std::vector<float> mixed = withNanSamples(clean, 9, 22);
    for (std::int32_t i = 0; i < t; ++i) {
        if (i % 700 < 40) stretches[static_cast<std::size_t>(i)] = nan;
        if (i % 13 == 5) mixed[static_cast<std::size_t>(i)] = i % 2 ? INFINITY : -INFINITY;
    }
    const std::pair<const char*, std::vector<float>> courses[] = {
        {"an eighth NaN at random", withNanSamples(clean, 8, 23)},
        {"NaN stretches", stretches},
        {"NaN and infinities", mixed},
    };
    for (const auto& [name, x] : courses) {
        for (std::int32_t m : {2, 3, 5}) {
            const std::int32_t n = t - m;
            std::vector<std::int32_t> wantM(n), wantM1(n);
            referencePairScan(x.data(), n, m, tol, wantM.data(), wantM1.data());
            for (const MatchKernel* kernel : test::everyKernel()) {
                if (kernel->method != KernelMethod::gridTree || !kernel->available()) continue;
                auto [counts, workspace] = test::engineFor(t, m, *kernel);
                TreeWork& tree = workspace.work->tree;
                buildTree(x.data(), n, m, tol, tree, *kernel->paths);
                ASSERT_TRUE(treeSplitsForTheGrid(tree)) << name;
                std::vector<std::int32_t> gotM(n), gotM1(n);
                countWithTree(tree, gotM.data(), gotM1.data(), TreePairs::nanInFirstTwo);
                gridPairScan(x.data(), n, m, tol, gotM.data(), gotM1.data(), workspace, *kernel->paths->grid,
                             GridTemplates::firstTwoNotNan);
                EXPECT_EQ(gotM, wantM) << name << " m " << m << " " << kernel->name;
                EXPECT_EQ(gotM1, wantM1) << name << " m " << m << " " << kernel->name;
            }
        }
    }
}

using ChoosingKernel = test::KernelTest<>;

TEST_P(ChoosingKernel, RunsTheChosenMethodWithTheReferenceCounts) {
    const bool avx2 = kernel().paths != &kPortablePaths;
    for (const ChoiceCase& c : choiceCases()) {
        const auto t = static_cast<std::int32_t>(c.x.size());
        auto [counts, workspace] = test::engineFor(t, 2, kernel());
        measureTimeCourse(c.x.data(), t, 2, c.tol, 1.0f, counts, workspace);
        const std::string method = c.method == CountMethod::tree   ? "tree"
                                   : c.method == CountMethod::grid ? "grid"
                                                                   : "grid-and-tree";
        EXPECT_EQ(workspace.trace.pairPhase, avx2 ? method + "-avx2" : method) << c.name;
        ASSERT_TRUE(sameAsTheReference(kernel(), c.x, 2, c.tol)) << c.name;
    }
}

std::vector<const MatchKernel*> choosingKernels() {
    std::vector<const MatchKernel*> kernels;
    for (const MatchKernel* kernel : test::everyKernel()) {
        if (kernel->method == KernelMethod::gridTree) kernels.push_back(kernel);
    }
    return kernels;
}

INSTANTIATE_TEST_SUITE_P(Table, ChoosingKernel, ::testing::ValuesIn(choosingKernels()), test::kernelTestName);

// A caller that gives up a long course (Ctrl-C in the Python module) sets the workspace's stop:
// set before the course, the grid and the tree count no pair at all, so that a course of any
// length ends within a template's work; never set, it changes no count.
using StoppingKernel = test::KernelTest<>;

TEST_P(StoppingKernel, CountsNoPairOnceStoppedAndTheSameCountsOtherwise) {
    const bool gridAlone = kernel().method == KernelMethod::grid;
    for (const ChoiceCase& c : choiceCases()) {
        // The grid alone visits every pair of the tree's courses: slow, and no other path.
        if (gridAlone && c.method != CountMethod::grid) continue;
        const auto t = static_cast<std::int32_t>(c.x.size());
        const std::int32_t n = t - 2;
        auto [counts, workspace] = test::engineFor(t, 2, kernel());
        std::atomic<bool> stop{false};
        workspace.stop = &stop;
        const KernelOutcome want = test::outcomeOf(kernel(), c.x, 2, c.tol, 1.0f);
        EXPECT_EQ(countTemplateMatches(c.x.data(), t, 2, c.tol, counts, workspace), want.sumM) << c.name;
        EXPECT_EQ(test::firstCounts(counts.countM.get(), t), want.countM) << c.name;
        EXPECT_EQ(test::firstCounts(counts.countM1.get(), t), want.countM1) << c.name;
        stop = true;
        EXPECT_EQ(countTemplateMatches(c.x.data(), t, 2, c.tol, counts, workspace), 0.0f) << c.name;
        EXPECT_EQ(test::firstCounts(counts.countM1.get(), n), std::vector<std::int32_t>(n, 0)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StoppingKernel, ::testing::ValuesIn(test::gridOrTreeKernels()), test::kernelTestName);

// Each of the grid's visitors, stopped before it starts, assigns no template's row: it returns
// before the first template's partners, not after the last.
TEST(GridVisitors, AssignNoRowOnceStopped) {
    const auto visitors = gridVisitorsHere();
    const std::int32_t t = 5000;
    const std::vector<float> x = synthetic::makeSeries(Shape::gaussian, t, 9);
    const float tol = 0.2f * synthetic::standardDeviation(x);
    for (std::int32_t m : {2, 9}) {
        const std::int32_t n = t - m;
        for (const auto& [name, visit] : visitors) {
            MatchWorkspace workspace;
            ASSERT_TRUE(obtainGridWork(t, m, workspace));
            GridPlan plan = planGrid(x.data(), n, m, tol, workspace.work->grid, workspace.trace);
            std::fill_n(plan.rowM, n, -1);
            std::atomic<bool> stop{true};
            plan.stop = &stop;
            visit(plan);
            EXPECT_EQ(test::firstCounts(plan.rowM, n), std::vector<std::int32_t>(n, -1)) << name << " m " << m;
            stop = false;
            visit(plan);
            EXPECT_EQ(std::count(plan.rowM, plan.rowM + n, -1), 0) << name << " m " << m;
        }
    }
}

}  // namespace
}  // namespace nq
