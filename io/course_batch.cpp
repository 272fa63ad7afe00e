#include "io/course_batch.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"
#include "engine/template_matching.hpp"
#include "io/scale_values.hpp"

namespace nq {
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
    std::vector<float> nonFiniteValue;    // and the value found there
    // Threads still measuring, for the calling thread that waits for them.
    std::mutex mutex;
    std::condition_variable finished;
    std::int64_t running = 0;
};

// Where one batch's results go: the two estimates, or the two pair counts.
struct Outputs {
    float* sampleEntropy = nullptr;
    float* approximateEntropy = nullptr;
    std::int64_t* pairsM = nullptr;
    std::int64_t* pairsM1 = nullptr;
};

// Sum of counts[from..to-1].
std::int64_t sumOf(const std::int32_t* counts, std::int32_t from, std::int32_t to) {
    std::int64_t sum = 0;
    for (std::int32_t q = from; q < to; ++q) sum += counts[q];
    return sum;
}

// The matching pairs among the first n templates of a course that countTemplateMatches has just
// counted. Each pair raised both its templates' counts. The last `delay` templates (starts n to
// n + delay - 1, of length m only) raised countM[q] once for every q < n each matches, and their
// own counts by those matches and by twice the `lastPairs` pairs among themselves.
void countPairs(const MatchCounts& counts, std::int32_t n, std::int32_t delay, std::int64_t lastPairs,
                std::int64_t& pairsM, std::int64_t& pairsM1) {
    const std::int64_t withLast = sumOf(counts.countM.get(), n, n + delay) - 2 * lastPairs;
    pairsM = (sumOf(counts.countM.get(), 0, n) - withLast) / 2;
    pairsM1 = sumOf(counts.countM1.get(), 0, n) / 2;
}

// Measures courses from the queue, each counted on `courseThreads` threads.
void measureSome(const CourseBatch& batch, const Outputs& out, Progress& progress, std::int32_t courseThreads) {
    // Each thread has its own counts and workspace, obtained once as a run of the tool obtains
    // them, and its own copy of the course it measures.
    MatchCounts counts;
    MatchWorkspace workspace;
    const std::unique_ptr<float[]> course(new (std::nothrow) float[static_cast<std::size_t>(batch.t)]);
    if (!course || !obtainMatchCounts(batch.t, counts) ||
        !obtainMatchWorkspace(batch.t, batch.m, *batch.kernel, workspace, courseThreads)) {
        progress.outOfMemory = true;
        progress.stop = true;
        return;
    }
    workspace.stop = &progress.stop;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::int64_t k;
    while (!progress.stop && (k = progress.next.fetch_add(1)) < batch.s) {
        const std::int32_t t = batch.lengths ? batch.lengths[k] : batch.t;
        const float* from = batch.lengths ? batch.samples + batch.starts[k] : batch.samples + k * batch.t;
        std::memcpy(course.get(), from, static_cast<std::size_t>(t) * sizeof(float));
        if (batch.policy != MissingPolicy::omit) {
            const std::int32_t bad = firstNonFinite(course.get(), t);
            if (bad >= 0 && batch.policy == MissingPolicy::raise) {
                progress.nonFinite[static_cast<std::size_t>(k)] = bad;
                progress.nonFiniteValue[static_cast<std::size_t>(k)] = course[static_cast<std::size_t>(bad)];
                progress.stop = true;
                continue;
            }
            if (bad >= 0) {
                if (out.pairsM) {
                    out.pairsM[k] = -1;
                    out.pairsM1[k] = -1;
                } else {
                    out.sampleEntropy[k] = nan;
                    out.approximateEntropy[k] = nan;
                }
                continue;
            }
        }
        const float scale = batch.rule ? scaleValueOf(*batch.rule, course.get(), static_cast<std::size_t>(t), true)
                                       : batch.scales[k];
        if (out.pairsM) {
            // The tolerance as measureTimeCourse forms it.
            const float tol = scale * batch.r;
            const std::int32_t n = t - batch.m * batch.delay;
            // The pairs among the last templates, from the course of those templates alone (which
            // has no template of length m + 1): counted by the engine's own rule before the
            // whole course refills the counts.
            std::int64_t lastPairs = 0;
            if (batch.delay > 1) {
                countTemplateMatches(course.get() + n, t - n, batch.m, tol, counts, workspace, batch.delay);
                lastPairs = sumOf(counts.countM.get(), 0, batch.delay) / 2;
            }
            countTemplateMatches(course.get(), t, batch.m, tol, counts, workspace, batch.delay);
            countPairs(counts, n, batch.delay, lastPairs, out.pairsM[k], out.pairsM1[k]);
            continue;
        }
        const CourseEntropy entropy =
            measureTimeCourse(course.get(), t, batch.m, batch.r, scale, counts, workspace, batch.delay);
        out.sampleEntropy[k] = entropy.sampleEntropy;
        out.approximateEntropy[k] = entropy.approximateEntropy;
    }
}

void measureAndSayFinished(const CourseBatch& batch, const Outputs& out, Progress& progress,
                           std::int32_t courseThreads) {
    measureSome(batch, out, progress, courseThreads);
    const std::lock_guard<std::mutex> lock(progress.mutex);
    --progress.running;
    progress.finished.notify_all();
}

}  // namespace

std::int32_t firstNonFinite(const float* x, std::int32_t t) {
    for (std::int32_t i = 0; i < t; ++i) {
        if (!std::isfinite(x[i])) return i;
    }
    return -1;
}

float sampleEntropyOfPairs(std::int64_t pairsM, std::int64_t pairsM1) {
    return static_cast<float>(std::log(static_cast<double>(static_cast<float>(pairsM) / static_cast<float>(pairsM1))));
}

namespace {

BatchOutcome runBatch(const CourseBatch& batch, const Outputs& out, const Interruption& interrupted) {
    if (batch.s <= 0) return {};
    Progress progress;
    if (batch.policy == MissingPolicy::raise) {
        progress.nonFinite.assign(static_cast<std::size_t>(batch.s), -1);
        progress.nonFiniteValue.assign(static_cast<std::size_t>(batch.s), 0.0f);
    }
    const std::int64_t wanted = std::min<std::int64_t>(std::max(batch.threads, 1), batch.s);
    // Threads beyond one a course (a batch of fewer courses than threads: one long recording, a
    // few) count the courses' pairs together: measurer k gets its share of them all.
    auto courseThreadsOf = [&](std::int64_t k) {
        const std::int64_t all = std::max(batch.threads, 1);
        const std::int64_t share = all / wanted + (k < all % wanted ? 1 : 0);
        return static_cast<std::int32_t>(std::min<std::int64_t>(share, kMostCourseThreads));
    };
    // The calling thread measures too unless it is to ask `interrupted`.
    const bool asks = interrupted && batch.s * batch.t > kFewestInterruptible;
    bool interruptedHere = false;
    {
        // Joining threads close this block.
        std::vector<std::jthread> threads;
        const std::int64_t helpers = asks ? wanted : wanted - 1;
        threads.reserve(static_cast<std::size_t>(helpers));
        try {
            for (std::int64_t i = 0; i < helpers; ++i) {
                {
                    const std::lock_guard<std::mutex> lock(progress.mutex);
                    ++progress.running;
                }
                threads.emplace_back(
                    [&, i] { measureAndSayFinished(batch, out, progress, courseThreadsOf(i)); });
            }
        } catch (const std::system_error&) {
            // A thread the system does not give: the ones there are measure everything.
            const std::lock_guard<std::mutex> lock(progress.mutex);
            --progress.running;
        }
        if (!asks || threads.empty()) {
            measureSome(batch, out, progress, courseThreadsOf(wanted - 1));
        } else {
            std::unique_lock<std::mutex> lock(progress.mutex);
            while (!progress.finished.wait_for(lock, kInterruptionPoll, [&] { return progress.running == 0; })) {
                lock.unlock();
                if (!interruptedHere && interrupted()) {
                    interruptedHere = true;
                    progress.stop = true;
                }
                lock.lock();
            }
        }
    }
    BatchOutcome outcome;
    outcome.outOfMemory = progress.outOfMemory;
    outcome.interrupted = interruptedHere;
    for (std::size_t k = 0; k < progress.nonFinite.size(); ++k) {
        if (progress.nonFinite[k] >= 0) {
            outcome.nonFiniteCourse = static_cast<std::int64_t>(k);
            outcome.nonFinitePosition = progress.nonFinite[k];
            outcome.nonFiniteValue = progress.nonFiniteValue[k];
            break;
        }
    }
    return outcome;
}

}  // namespace

BatchOutcome measureCourses(const CourseBatch& batch, float* sampleEntropy, float* approximateEntropy,
                            const Interruption& interrupted) {
    Outputs out;
    out.sampleEntropy = sampleEntropy;
    out.approximateEntropy = approximateEntropy;
    return runBatch(batch, out, interrupted);
}

BatchOutcome countCourses(const CourseBatch& batch, std::int64_t* pairsM, std::int64_t* pairsM1,
                          const Interruption& interrupted) {
    Outputs out;
    out.pairsM = pairsM;
    out.pairsM1 = pairsM1;
    return runBatch(batch, out, interrupted);
}

}  // namespace nq
