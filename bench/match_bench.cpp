// One course of each workload, measured whole (matching and both estimates) by every kernel.
// Each kernel's counts are checked against the reference's before it is timed.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "bench/workloads.hpp"
#include "engine/entropy.hpp"
#include "engine/template_matching.hpp"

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
    return true;
}();

}  // namespace
}  // namespace nq::bench

BENCHMARK_MAIN();
