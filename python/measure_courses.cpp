#include "python/measure_courses.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"
#include "io/scale_values.hpp"

namespace nq::python {
namespace {

// Shared by the threads of one batch. Courses are handed out one at a time in ascending order, so
// when a thread finds a non-finite sample every earlier course has been taken, and is checked
// before it is measured: once the threads have stopped, the first course marked is the first of
// the batch, whichever thread found what first.
struct Progress {
    std::atomic<std::int64_t> next{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> outOfMemory{false};
    std::vector<std::int32_t> nonFinite;  // under MissingPolicy::raise: per course, the position found or -1
};

void measureSome(const CourseBatch& batch, float* sampleEntropy, float* approximateEntropy, Progress& progress) {
    // Each thread has its own counts and workspace, obtained once as a run of the tool obtains them.
    MatchCounts counts;
    MatchWorkspace workspace;
    if (!obtainMatchCounts(batch.t, counts) || !obtainMatchWorkspace(batch.t, batch.m, *batch.kernel, workspace)) {
        progress.outOfMemory = true;
        progress.stop = true;
        return;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::int64_t k;
    while (!progress.stop && (k = progress.next.fetch_add(1)) < batch.s) {
        const float* course = batch.samples + k * batch.t;
        if (batch.policy != MissingPolicy::omit) {
            const std::int32_t bad = firstNonFinite(course, batch.t);
            if (bad >= 0 && batch.policy == MissingPolicy::raise) {
                progress.nonFinite[static_cast<std::size_t>(k)] = bad;
                progress.stop = true;
                continue;
            }
            if (bad >= 0) {
                sampleEntropy[k] = nan;
                approximateEntropy[k] = nan;
                continue;
            }
        }
        const float scale = batch.rule == ScaleRule::given
                                ? batch.scales[k]
                                : standardDeviation(course, static_cast<std::size_t>(batch.t),
                                                    batch.rule == ScaleRule::sampleSd, true);
        const CourseEntropy entropy = measureTimeCourse(course, batch.t, batch.m, batch.r, scale, counts, workspace);
        sampleEntropy[k] = entropy.sampleEntropy;
        approximateEntropy[k] = entropy.approximateEntropy;
    }
}

}  // namespace

std::int32_t firstNonFinite(const float* x, std::int32_t t) {
    for (std::int32_t i = 0; i < t; ++i) {
        if (!std::isfinite(x[i])) return i;
    }
    return -1;
}

BatchOutcome measureCourses(const CourseBatch& batch, float* sampleEntropy, float* approximateEntropy) {
    if (batch.s <= 0) return {};
    Progress progress;
    if (batch.policy == MissingPolicy::raise) progress.nonFinite.assign(static_cast<std::size_t>(batch.s), -1);
    const auto helpers = static_cast<std::int64_t>(std::max(batch.threads, 1)) - 1;
    {
        // The calling thread measures too; joining threads close this block.
        std::vector<std::jthread> threads;
        for (std::int64_t i = 0; i < std::min(helpers, batch.s - 1); ++i) {
            threads.emplace_back(
                [&] { measureSome(batch, sampleEntropy, approximateEntropy, progress); });
        }
        measureSome(batch, sampleEntropy, approximateEntropy, progress);
    }
    BatchOutcome outcome;
    outcome.outOfMemory = progress.outOfMemory;
    for (std::size_t k = 0; k < progress.nonFinite.size(); ++k) {
        if (progress.nonFinite[k] >= 0) {
            outcome.nonFiniteCourse = static_cast<std::int64_t>(k);
            outcome.nonFinitePosition = progress.nonFinite[k];
            break;
        }
    }
    return outcome;
}

}  // namespace nq::python
