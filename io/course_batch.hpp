#pragma once
// Many in-memory courses measured on several threads, each course exactly as a run of nQuillet
// measures it, so that the results are the same bits whatever the number of threads: the one
// batch runner of the library front ends (the Python module, the R package).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "engine/match_kernel.hpp"
#include "io/scale_rule.hpp"

namespace nq {

// What a course with a NaN or infinite sample gets.
enum class MissingPolicy {
    raise,      // nothing is measured; the first such course and sample are reported
    propagate,  // NaN for both estimates
    omit,       // measured as it is (a NaN difference is left out of the distance)
};

struct CourseBatch {
    const float* samples = nullptr;  // s courses of t samples, course after course
    std::int64_t s = 0;
    std::int32_t t = 0;
    std::int32_t m = 2;  // at least 2, and t >= m * delay when s > 0
    float r = 0.2f;
    // Samples between the components of a template, at least 1 (which gives the tool's bits).
    std::int32_t delay = 1;
    // Each course's scale value by the rule, over its finite samples; without one, `scales` gives
    // s values.
    std::optional<ScaleRule> rule = ScaleRule::sd;
    const float* scales = nullptr;
    // Courses of different lengths: with `lengths`, course k is the lengths[k] samples from
    // samples + starts[k], each of at least m * delay and at most t samples.
    const std::int64_t* starts = nullptr;
    const std::int32_t* lengths = nullptr;
    MissingPolicy policy = MissingPolicy::raise;
    const MatchKernel* kernel = nullptr;
    // Courses measured at once, each on a thread of its own; where there are fewer courses than
    // threads, the spare ones count the courses' pairs with them (MatchWorkspace::courseThreads).
    int threads = 1;
};

struct BatchOutcome {
    bool outOfMemory = false;
    bool interrupted = false;  // `interrupted` said so: the estimates are incomplete
    // Under MissingPolicy::raise: the first course holding a non-finite sample, that sample's
    // position in it and its value as measured; -1 when there is none.
    std::int64_t nonFiniteCourse = -1;
    std::int32_t nonFinitePosition = -1;
    float nonFiniteValue = 0.0f;
};

// Asked on the calling thread every kInterruptionPoll while other threads measure; true gives up
// the batch, the course being measured included.
using Interruption = std::function<bool()>;
inline constexpr std::chrono::milliseconds kInterruptionPoll{50};

// Fills sampleEntropy[0..s-1] and approximateEntropy[0..s-1], with min(threads, s) courses
// measured at once and at most `threads` threads counting them. Each course is copied first to
// its thread's own buffer, so that samples the caller changes meanwhile (another thread writing
// the array, a file mapped into memory that another process writes) can change the estimates but
// never what one pass of the engine assumes about the course. Touches no interpreter object, so
// a caller may release the interpreter's lock around it. With `interrupted`, a batch of more than
// kFewestInterruptible samples is measured on other threads while the calling thread asks it; a
// smaller one ends within a fraction of a second and is measured as the caller waits.
BatchOutcome measureCourses(const CourseBatch& batch, float* sampleEntropy, float* approximateEntropy,
                            const Interruption& interrupted = {});

// As measureCourses, but fills, for each course, the numbers of matching template pairs (each pair
// once, self-matches never) among its first t - m * delay templates at length m (pairsM) and
// m + 1 (pairsM1): the two counts whose ratio's logarithm is its sample entropy, as int64 so that they
// stay exact where the engine's single-precision sums no longer are. A course that
// MissingPolicy::propagate leaves unmeasured gets -1 for both.
BatchOutcome countCourses(const CourseBatch& batch, std::int64_t* pairsM, std::int64_t* pairsM1,
                          const Interruption& interrupted = {});
inline constexpr std::int64_t kFewestInterruptible = std::int64_t{1} << 16;

// ln(pairsM / pairsM1) as the engine forms a sample entropy from its sums: the ratio of the two
// counts in single precision, its logarithm in double, rounded once. For counts added over
// segments or offsets (a pooled or refined-composite sample entropy).
float sampleEntropyOfPairs(std::int64_t pairsM, std::int64_t pairsM1);

// The position of the first NaN or infinite sample of x[0..t-1], or -1.
std::int32_t firstNonFinite(const float* x, std::int32_t t);

}  // namespace nq
