// One course of each workload, measured whole (matching and both estimates) by every kernel.
// Each kernel's counts are checked against the reference's before it is timed.
//
// And the pair phase alone of AR(1) courses from 200 to 2000 samples, counted from bitsets and
// by the grid or the tree, by each bitset and grid-tree kernel this CPU runs: where the two tie
// is where the bitset kernels stop taking a course ("Crossover/T/mM/rR/KERNEL").
//
// And each step of the bitsets' count of short AR(1) courses (16 of them in turn) in each form
// this CPU runs: where their time goes ("BitsetStep/T/mM/rR/STEP-KERNEL").
//
// And one course of white noise (m = 2, r = 0.2, scale sd) measured whole by the fastest kernel on
// 1, 2 and 4 threads that count it together, in wall-clock time, each checked against one
// thread's counts first ("CourseThreads/T/THREADS"): 10^6 samples, and short courses with the
// threads forced on below the threshold, where they stop paying. Pin the process to the cores
// (taskset -c 0-3) and compare the rows side by side.
//
// And one long course measured whole with templates whose components are a delay apart, by the
// grid-tree kernels: what a delay costs against none ("Delay/WORKLOAD/dDELAY/KERNEL").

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
#include "engine/kernel_work.hpp"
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

void measureDelayed(benchmark::State& state, const Workload& w, std::int32_t delay, const MatchKernel& kernel) {
    Prepared p = prepare(w, kernel);
    for (auto _ : state) {
        CourseEntropy e = measureTimeCourse(p.x.data(), w.t, w.m, w.r, p.scale, p.counts, p.workspace, delay);
        benchmark::DoNotOptimize(e);
    }
    state.SetItemsProcessed(state.iterations());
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

// The pair phase of a bitset kernel's bitsets, or of a grid-tree kernel.
void measurePairPhase(benchmark::State& state, CrossoverCase c, const MatchKernel& kernel) {
    const Workload w{"crossover", "", synthetic::Shape::ar1, 1, c.t, c.m, c.r};
    const WorkloadCourse course = workloadCourse(w, 0);
    const std::int32_t n = c.t - c.m;
    const float tol = course.scale * c.r;
    const bool bitsets = kernel.method == KernelMethod::bitset;
    MatchWorkspace workspace;
    BitsetWork bitset;
    if (!obtainMatchWorkspace(c.t, c.m, kernel, workspace) || !obtainBitsetArrays(c.t, c.m, bitset)) {
        state.SkipWithError("no work memory");
        return;
    }
    std::vector<std::int32_t> countM(c.t), countM1(c.t), wantM(c.t), wantM1(c.t);
    referencePairScan(course.x.data(), n, c.m, tol, wantM.data(), wantM1.data());
    auto count = [&] {
        std::fill(countM.begin(), countM.end(), 0);
        std::fill(countM1.begin(), countM1.end(), 0);
        if (bitsets) {
            kernel.paths->bitsetPairCounts(course.x.data(), n, c.m, tol, countM.data(), countM1.data(), bitset);
        } else {
            kernel.pairPhase(course.x.data(), n, c.m, tol, countM.data(), countM1.data(), workspace);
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

enum class BitsetStep { sort, windows, prefix, queries };

// Courses each step cycles through: a step timed on one course over and over would have its
// branches learnt by the predictor, which no run of varied courses allows (the windows of 8 ranks
// at a time once looked 15 % faster so and made whole runs 7 % slower).
constexpr std::int32_t kStepCourses = 16;

// One step of the bitsets' count, in the form of a bitset kernel's paths (the vector forms share
// every step but the queries).
void measureBitsetStep(benchmark::State& state, CrossoverCase c, BitsetStep step, const VectorPaths& paths) {
    const Workload w{"steps", "", synthetic::Shape::ar1, 1, c.t, c.m, c.r};
    const std::int32_t n = c.t - c.m;
    struct StepCourse {
        WorkloadCourse course;
        float tol;
        BitsetWork work;
        BitsetCourse prepared;
    };
    std::vector<StepCourse> courses(kStepCourses);
    for (std::int32_t k = 0; k < kStepCourses; ++k) {
        courses[k].course = workloadCourse(w, k);
        courses[k].tol = courses[k].course.scale * c.r;
        if (!obtainBitsetArrays(c.t, c.m, courses[k].work)) {
            state.SkipWithError("no work memory");
            return;
        }
    }
    std::vector<std::int32_t> countM(c.t), countM1(c.t);
    using Step = std::function<void(StepCourse&)>;
    Step sortAs = [&](StepCourse& s) { s.prepared = sortForBitsets(s.course.x.data(), n, c.m, s.work); };
    Step windowsAs = [&](StepCourse& s) { bitsetWindowsPortable(s.prepared, s.tol, s.work); };
    Step prefixAs = [&](StepCourse& s) { bitsetPrefixSets(s.prepared, s.work); };
    Step queriesAs = [&](StepCourse& s) { bitsetQueriesPortable(s.prepared, countM.data(), countM1.data(), s.work); };
#if defined(NQUILLET_AVX2)
    if (&paths != &kPortablePaths) {
        sortAs = [&](StepCourse& s) {
            if (!sortFiniteForBitsetsAvx2(s.course.x.data(), n, c.m, s.work, s.prepared)) {
                s.prepared = sortForBitsets(s.course.x.data(), n, c.m, s.work);
            }
        };
        windowsAs = [&](StepCourse& s) { bitsetWindowsAvx2(s.prepared, s.tol, s.work); };
        prefixAs = [&](StepCourse& s) { bitsetPrefixSetsAvx2(s.prepared, s.work); };
        queriesAs = [&](StepCourse& s) {
            if (&paths == &kAvx512Paths) {
                bitsetQueriesLanePopcount(s.prepared, countM.data(), countM1.data(), s.work);
            } else {
                bitsetQueriesAvx2(s.prepared, countM.data(), countM1.data(), s.work);
            }
        };
    }
#endif
    for (StepCourse& s : courses) {
        sortAs(s);
        windowsAs(s);
        prefixAs(s);
    }
    const Step& timed = step == BitsetStep::sort      ? sortAs
                        : step == BitsetStep::windows ? windowsAs
                        : step == BitsetStep::prefix  ? prefixAs
                                                      : queriesAs;
    std::int32_t k = 0;
    for (auto _ : state) {
        timed(courses[k]);
        k = (k + 1) % kStepCourses;
        benchmark::ClobberMemory();
    }
}

// A course on `threads` course threads (taken whatever its length), its counts.
struct ThreadedCourse {
    std::vector<float> x;
    float scale;
    MatchCounts counts;
    MatchWorkspace workspace;
};

void measureOnCourseThreads(benchmark::State& state, std::int32_t t, std::int32_t threads) {
    const Workload w{"course-threads", "", synthetic::Shape::gaussian, 1, t, 2, 0.2f};
    auto prepare = [&](std::int32_t courseThreads, ThreadedCourse& c) {
        WorkloadCourse course = workloadCourse(w, 0);
        c.x = std::move(course.x);
        c.scale = course.scale;
        const bool obtained = obtainMatchCounts(t, c.counts) &&
                              obtainMatchWorkspace(t, w.m, chooseMatchKernel(), c.workspace, courseThreads);
        if (obtained) c.workspace.work->threads.fewestTemplates = 0;
        return obtained && c.workspace.courseThreads == courseThreads;
    };
    ThreadedCourse one, many;
    if (!prepare(1, one) || !prepare(threads, many)) {
        state.SkipWithError("no work memory for the threads");
        return;
    }
    auto countsOf = [&](ThreadedCourse& c) {
        countTemplateMatches(c.x.data(), t, w.m, c.scale * w.r, c.counts, c.workspace);
        std::vector<std::int32_t> all(c.counts.countM.get(), c.counts.countM.get() + t);
        all.insert(all.end(), c.counts.countM1.get(), c.counts.countM1.get() + t);
        return all;
    };
    if (countsOf(many) != countsOf(one)) {
        state.SkipWithError("counts differ from one thread's");
        return;
    }
    for (auto _ : state) {
        CourseEntropy e = measureTimeCourse(many.x.data(), t, w.m, w.r, many.scale, many.counts, many.workspace);
        benchmark::DoNotOptimize(e);
    }
    state.counters["ran"] = many.workspace.trace.courseThreads;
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
        for (const MatchKernel& kernel : matchKernels()) {
            if (kernel.method != KernelMethod::bitset && kernel.method != KernelMethod::gridTree) continue;
            if (!kernel.available()) continue;
            char r[16];
            std::snprintf(r, sizeof r, "%g", static_cast<double>(c.r));
            const std::string name = "Crossover/" + std::to_string(c.t) + "/m" + std::to_string(c.m) + "/r" + r + "/" +
                                     kernel.name;
            benchmark::RegisterBenchmark(name.c_str(), measurePairPhase, c, std::cref(kernel))
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const CrossoverCase c : {CrossoverCase{600, 2, 0.2f}, CrossoverCase{600, 3, 0.5f}, CrossoverCase{200, 2, 0.2f}}) {
        for (const MatchKernel& kernel : matchKernels()) {
            if (kernel.method != KernelMethod::bitset || !kernel.available()) continue;
            const std::pair<BitsetStep, const char*> steps[] = {{BitsetStep::sort, "sort"},
                                                                {BitsetStep::windows, "windows"},
                                                                {BitsetStep::prefix, "prefix"},
                                                                {BitsetStep::queries, "queries"}};
            for (const auto& [step, stepName] : steps) {
                char r[16];
                std::snprintf(r, sizeof r, "%g", static_cast<double>(c.r));
                const std::string name = "BitsetStep/" + std::to_string(c.t) + "/m" + std::to_string(c.m) + "/r" + r +
                                         "/" + stepName + "-" + kernel.name;
                benchmark::RegisterBenchmark(name.c_str(), measureBitsetStep, c, step, std::cref(*kernel.paths))
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    for (const std::int32_t t : {4000, 8000, 12000, 16000, 20000, 24000, 32000, 1000000}) {
        for (const std::int32_t threads : {1, 2, 4}) {
            const std::string name = "CourseThreads/" + std::to_string(t) + "/" + std::to_string(threads);
            benchmark::RegisterBenchmark(name.c_str(), measureOnCourseThreads, t, threads)
                ->Unit(t > 100000 ? benchmark::kMillisecond : benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    for (const Workload& w : kWorkloads) {
        if (w.t != 100000 && w.t != 200000) continue;
        for (const std::int32_t delay : {1, 2, 3}) {
            for (const MatchKernel& kernel : matchKernels()) {
                if (kernel.method != KernelMethod::gridTree || !kernel.available()) continue;
                const std::string name =
                    std::string("Delay/") + w.name + "/d" + std::to_string(delay) + "/" + kernel.name;
                benchmark::RegisterBenchmark(name.c_str(), measureDelayed, w, delay, std::cref(kernel))
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }
    return true;
}();

}  // namespace
}  // namespace nq::bench

BENCHMARK_MAIN();
