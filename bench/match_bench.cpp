// One course of each workload, measured whole (matching and both estimates) by every kernel.
// Each kernel's counts are checked against the reference's before it is timed.
//
// And the pair phase alone of AR(1) courses from 200 to 2000 samples, counted from bitsets and
// by the grid or the tree, portable and with AVX2: where
// the two tie is where the bitset kernels stop taking a course ("Crossover/T/mM/rR/METHOD", with
// -avx2 for the AVX2 forms).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "bench/workloads.hpp"
#include "engine/bitset/bitset.hpp"
#include "engine/entropy.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/template_matching.hpp"
#include "engine/vector_paths.hpp"

namespace nq::bench {
namespace {

struct Prepared {
    std::vector<float> x;
    float scale;
    MatchCounts counts;
    MatchWorkspace workspace;
};

Prepared prepare(const Workload& w, const MatchKernel& kernel) {
    WorkloadCourse course = workloadCourse(w, 0);
    Prepared p{std::move(course.x), course.scale, {}, {}};
    if (!obtainMatchCounts(w.t, p.counts) || !obtainMatchWorkspace(w.t, w.m, kernel, p.workspace)) std::abort();
    return p;
}

std::vector<std::int32_t> countsOf(Prepared& p, const Workload& w) {
    countTemplateMatches(p.x.data(), w.t, w.m, p.scale * w.r, p.counts, p.workspace);
    std::vector<std::int32_t> all(p.counts.countM.get(), p.counts.countM.get() + w.t);
    all.insert(all.end(), p.counts.countM1.get(), p.counts.countM1.get() + w.t);
    return all;
}

void measureCourse(benchmark::State& state, const Workload& w, const MatchKernel& kernel) {
    Prepared p = prepare(w, kernel);
    if (&kernel != &referenceKernel()) {
        Prepared oracle = prepare(w, referenceKernel());
        if (countsOf(p, w) != countsOf(oracle, w)) {
            state.SkipWithError("counts differ from the reference");
            return;
        }
    }
    for (auto _ : state) {
        CourseEntropy e = measureTimeCourse(p.x.data(), w.t, w.m, w.r, p.scale, p.counts, p.workspace);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations());
}

struct CrossoverCase {
    std::int32_t t;
    std::int32_t m;
    float r;
};

void measurePairPhase(benchmark::State& state, CrossoverCase c, bool bitsets, bool avx2) {
    const Workload w{"crossover", "", synthetic::Shape::ar1, 1, c.t, c.m, c.r};
    const WorkloadCourse course = workloadCourse(w, 0);
    const std::int32_t n = c.t - c.m;
    const float tol = course.scale * c.r;
    MatchWorkspace workspace;
    BitsetWork bitset;
    const MatchKernel* gridTree = nullptr;
    for (const MatchKernel& kernel : matchKernels()) {
        if (kernel.method == KernelMethod::gridTree && (kernel.paths != &kPortablePaths) == avx2) gridTree = &kernel;
    }
    if (gridTree == nullptr || !obtainMatchWorkspace(c.t, c.m, *gridTree, workspace) ||
        !obtainBitsetArrays(c.t, c.m, bitset)) {
        state.SkipWithError("no work memory");
        return;
    }
    std::vector<std::int32_t> countM(c.t), countM1(c.t), wantM(c.t), wantM1(c.t);
    referencePairScan(course.x.data(), n, c.m, tol, wantM.data(), wantM1.data());
    auto count = [&] {
        std::fill(countM.begin(), countM.end(), 0);
        std::fill(countM1.begin(), countM1.end(), 0);
        if (bitsets) {
            gridTree->paths->bitsetPairCounts(course.x.data(), n, c.m, tol, countM.data(), countM1.data(), bitset);
        } else {
            gridTree->pairPhase(course.x.data(), n, c.m, tol, countM.data(), countM1.data(), workspace);
        }
    };
    count();
    if (countM != wantM || countM1 != wantM1) {
        state.SkipWithError("counts differ from the reference");
        return;
    }
    for (auto _ : state) {
        count();
        benchmark::DoNotOptimize(countM.data());
    }
}

const bool kRegistered = [] {
    for (const Workload& w : kWorkloads) {
        for (const MatchKernel& kernel : matchKernels()) {
            if (!kernel.available()) continue;
            // The reference needs about 15 s for one 100 000-sample course: the whole-run script times it.
            if (&kernel == &referenceKernel() && w.t > 10000) continue;
            // Longer courses, each checked against the reference first, are for the whole-run script.
            if (w.t > 100000) continue;
            const std::string name = std::string(w.name) + "/" + kernel.name;
            benchmark::RegisterBenchmark(name.c_str(), measureCourse, w, std::cref(kernel))
                ->Unit(benchmark::kMicrosecond);
        }
    }
    std::vector<CrossoverCase> crossover;
    for (const std::int32_t t : {200, 400, 600, 800, 1000, 1200, 1600, 2000}) {
        for (const std::int32_t m : {2, 3, 5}) {
            for (const float r : {0.1f, 0.2f, 0.5f}) crossover.push_back({t, m, r});
        }
    }
    for (const CrossoverCase c : crossover) {
        for (const bool avx2 : {true, false}) {
          const MatchKernel* vectorKernel = findMatchKernel("grid-tree-avx2");
          if (avx2 && (vectorKernel == nullptr || !vectorKernel->available())) continue;
          for (const bool bitsets : {true, false}) {
            char r[16];
            std::snprintf(r, sizeof r, "%g", static_cast<double>(c.r));
            const std::string name = "Crossover/" + std::to_string(c.t) + "/m" + std::to_string(c.m) + "/r" + r + "/" +
                                     (bitsets ? "bitset" : "grid-tree") + (avx2 ? "-avx2" : "");
            benchmark::RegisterBenchmark(name.c_str(), measurePairPhase, c, bitsets, avx2)
                ->Unit(benchmark::kMicrosecond);
          }
        }
    }
    return true;
}();

}  // namespace
}  // namespace nq::bench

BENCHMARK_MAIN();
