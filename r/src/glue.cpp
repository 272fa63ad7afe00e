// The compiled half of the R package nquillet: R's numbers into the engine and io's batch runner,
// file readers and writers, plain R values out. The R half checks and shapes the arguments and
// raises the conditions; this half still checks every size it relies on and reports failures as
// values (never by a jump through C++ frames). A long measurement runs on other threads while
// R's own asks R whether the user interrupted.

#include <Rcpp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "engine/match_kernel.hpp"
#include "io/coarse_grain_values.hpp"
#include "io/course_batch.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/rounding_loss.hpp"
#include "io/scale_rule.hpp"
#include "io/time_course_file.hpp"

namespace {

// NaN told by its bits: this file is compiled with R's flags, which may assume finite arithmetic.
bool isNan(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x7FF0000000000000u) == 0x7FF0000000000000u && (bits & 0x000FFFFFFFFFFFFFu) != 0;
}

// R's double as the files hold it: rounded once to single precision, beyond its range +-infinity
// or its largest value, as IEEE rounding gives them (the plain conversion is undefined there).
float single(double value) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (isNan(value) || std::fabs(value) <= largest) return static_cast<float>(value);
    // Half a unit in the last place beyond the largest float rounds to infinity (ties to even).
    const double halfway = largest + std::ldexp(1.0, 103);
    const float bound = std::fabs(value) < halfway ? std::numeric_limits<float>::max()
                                                   : std::numeric_limits<float>::infinity();
    return value < 0 ? -bound : bound;
}

std::vector<float> singles(const Rcpp::NumericVector& values) {
    std::vector<float> rounded(static_cast<std::size_t>(values.size()));
    for (R_xlen_t i = 0; i < values.size(); ++i) rounded[static_cast<std::size_t>(i)] = single(values[i]);
    return rounded;
}

Rcpp::NumericVector doubles(const float* values, std::size_t n) {
    Rcpp::NumericVector out(static_cast<R_xlen_t>(n));
    for (std::size_t i = 0; i < n; ++i) out[static_cast<R_xlen_t>(i)] = values[i];
    return out;
}

// A refused file: its line as the tools print it and the system's error number (0: the file's fault).
Rcpp::List refusal(const nq::FileFailure& failure) {
    return Rcpp::List::create(Rcpp::Named("failure") = failure.text, Rcpp::Named("errno") = failure.error);
}

void checkInterruption(void*) { R_CheckUserInterrupt(); }

// Whether the user has asked R to interrupt; the interruption is then raised once nothing of the
// measurement is left running. Only on R's thread: the batch runner asks on the calling thread.
bool interruptionPending() { return R_ToplevelExec(checkInterruption, nullptr) == FALSE; }

// The scale rules as the R half numbers them: 0 the values given, 1 "sd", 2 "sd1".
enum class Scales { given = 0, populationSd = 1, sampleSd = 2 };

// The data tool's rule for the computed scale values, so that "sd" is the bits `pack` writes.
nq::ScaleRule scaleRule(Scales rule) { return rule == Scales::sampleSd ? nq::ScaleRule::sd1 : nq::ScaleRule::sd; }

// na = "fail", "omit", "propagate", as the R half numbers them.
nq::MissingPolicy missingPolicy(int missing) {
    return missing == 1 ? nq::MissingPolicy::omit
                        : missing == 2 ? nq::MissingPolicy::propagate : nq::MissingPolicy::raise;
}

// The cores this process may run on.
int usableCores() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 1);
}

// R's courses rounded once, with the batch over them: s courses of t samples held as R holds a
// matrix, one course per column.
struct Courses {
    std::vector<float> samples;
    std::vector<float> scales;
    nq::CourseBatch batch;
};

// threads 0: as many as the process may use cores; never more than those cores or the courses.
void setCourses(Courses& courses, const Rcpp::NumericVector& samples, double t, int m, int delay, double r, int rule,
                const Rcpp::NumericVector& scales, int missing, int threads) {
    if (!(t >= 0 && t <= std::numeric_limits<std::int32_t>::max())) Rcpp::stop("course length out of range");
    nq::CourseBatch& batch = courses.batch;
    batch.t = static_cast<std::int32_t>(t);
    batch.s = batch.t == 0 ? 0 : static_cast<std::int64_t>(samples.size()) / batch.t;
    if (batch.s * batch.t != static_cast<std::int64_t>(samples.size())) Rcpp::stop("samples do not fill the courses");
    if (m < nq::kLeastDimension || delay < 1 || (batch.s > 0 && batch.t < std::int64_t{m} * delay)) {
        Rcpp::stop("courses shorter than m times the delay");
    }
    if (threads < 0) Rcpp::stop("threads below 0");
    batch.m = m;
    batch.delay = delay;
    batch.r = single(r);
    courses.samples = singles(samples);
    courses.scales = singles(scales);
    batch.samples = courses.samples.data();
    if (static_cast<Scales>(rule) == Scales::given) {
        if (static_cast<std::int64_t>(courses.scales.size()) != batch.s) Rcpp::stop("one scale value per course is needed");
        batch.rule.reset();
        batch.scales = courses.scales.data();
    } else {
        batch.rule = scaleRule(static_cast<Scales>(rule));
    }
    batch.policy = missingPolicy(missing);
    batch.kernel = &nq::chooseMatchKernel();
    const int cores = usableCores();
    const int wanted = threads == 0 ? cores : std::min(threads, cores);
    batch.threads = static_cast<int>(std::clamp<std::int64_t>(batch.s, 1, wanted));
}

// The courses that rounding leaves with too few distinct values, for the R half's warning:
// (course, before, after, courses), the course 1-based, 0 for none.
Rcpp::List roundingLoss(const Rcpp::NumericVector& given, const float* rounded, std::int64_t s, std::int32_t t) {
    const nq::RoundingLoss loss = nq::roundingLoss(given.begin(), rounded, s, t);
    return Rcpp::List::create(Rcpp::Named("course") = static_cast<double>(loss.course + 1),
                              Rcpp::Named("before") = static_cast<double>(loss.before),
                              Rcpp::Named("after") = static_cast<double>(loss.after),
                              Rcpp::Named("courses") = static_cast<double>(loss.courses));
}

}  // namespace

// (first, second, out_of_memory, bad_course, bad_position, rounding) of s courses of t samples:
// the sample entropy and approximate entropy, or with `count` the pair counts at lengths m and
// m + 1 as doubles (R has no 64-bit integers), exact below 2^53, -1 for a course that
// na = "propagate" leaves unmeasured. bad_course and bad_position are 1-based, 0 for none;
// rounding as .nq_rounding_loss gives it, of the courses measured (NULL when nothing is).
// [[Rcpp::export(name = ".nq_batch_glue")]]
Rcpp::List nqBatch(Rcpp::NumericVector samples, double t, int m, int delay, double r, int rule,
                   Rcpp::NumericVector scales, int missing, int threads, bool count) {
    Courses courses;
    setCourses(courses, samples, t, m, delay, r, rule, scales, missing, threads);
    const nq::CourseBatch& batch = courses.batch;
    const auto s = static_cast<std::size_t>(batch.s);
    const nq::Interruption interrupted = [] { return interruptionPending(); };
    Rcpp::NumericVector first(static_cast<R_xlen_t>(s));
    Rcpp::NumericVector second(static_cast<R_xlen_t>(s));
    nq::BatchOutcome outcome;
    if (count) {
        std::vector<std::int64_t> pairsM(s, -1);
        std::vector<std::int64_t> pairsM1(s, -1);
        outcome = nq::countCourses(batch, pairsM.data(), pairsM1.data(), interrupted);
        std::copy(pairsM.begin(), pairsM.end(), first.begin());
        std::copy(pairsM1.begin(), pairsM1.end(), second.begin());
    } else {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        std::vector<float> sampleEntropy(s, nan);
        std::vector<float> approximateEntropy(s, nan);
        outcome = nq::measureCourses(batch, sampleEntropy.data(), approximateEntropy.data(), interrupted);
        std::copy(sampleEntropy.begin(), sampleEntropy.end(), first.begin());
        std::copy(approximateEntropy.begin(), approximateEntropy.end(), second.begin());
    }
    if (outcome.interrupted) throw Rcpp::internal::InterruptedException();
    // Looked at here, while the rounded samples are at hand, unless the call is refused.
    const bool measured = !outcome.outOfMemory && outcome.nonFiniteCourse < 0;
    return Rcpp::List::create(Rcpp::Named("first") = first, Rcpp::Named("second") = second,
                              Rcpp::Named("out_of_memory") = outcome.outOfMemory,
                              Rcpp::Named("bad_course") = static_cast<double>(outcome.nonFiniteCourse + 1),
                              Rcpp::Named("bad_position") = outcome.nonFinitePosition + 1,
                              Rcpp::Named("rounding") = measured ? Rcpp::RObject(roundingLoss(samples, courses.samples.data(),
                                                                                                batch.s, batch.t))
                                                                 : Rcpp::RObject(R_NilValue));
}

// Of s courses of t samples (R's doubles before rounding): the first course that rounding to
// single precision leaves with fewer than half its distinct values, 1-based, 0 for none; its
// distinct values before and after; and how many courses rounding so leaves.
// [[Rcpp::export(name = ".nq_rounding_loss")]]
Rcpp::List nqRoundingLoss(Rcpp::NumericVector samples, double t) {
    if (!(t >= 0 && t <= std::numeric_limits<std::int32_t>::max())) Rcpp::stop("course length out of range");
    const auto length = static_cast<std::int32_t>(t);
    const std::int64_t s = length <= 0 ? 0 : static_cast<std::int64_t>(samples.size()) / length;
    const std::vector<float> rounded = singles(samples);
    return roundingLoss(samples, rounded.data(), s, length);
}

// Per course of t samples, the 1-based position of its first sample that is NaN or infinite once
// rounded to single precision (beyond its range included), 0 for none.
// [[Rcpp::export(name = ".nq_non_finite")]]
Rcpp::IntegerVector nqNonFinite(Rcpp::NumericVector samples, double t) {
    if (!(t >= 0 && t <= std::numeric_limits<std::int32_t>::max())) Rcpp::stop("course length out of range");
    const auto length = static_cast<std::int32_t>(t);
    const std::int64_t s = length <= 0 ? 0 : static_cast<std::int64_t>(samples.size()) / length;
    const std::vector<float> rounded = singles(samples);
    Rcpp::IntegerVector positions(static_cast<R_xlen_t>(s));
    for (std::int64_t k = 0; k < s; ++k) positions[k] = nq::firstNonFinite(rounded.data() + k * length, length) + 1;
    return positions;
}

// The courses (t rows, one per column) coarse-grained at `scale` from sample `offset` (0-based)
// on, by the data tool's rule: a matrix of coarseGrainedLength rows.
// [[Rcpp::export(name = ".nq_coarse_grain")]]
Rcpp::NumericMatrix nqCoarseGrain(Rcpp::NumericVector samples, double t, int scale, int offset) {
    if (!(t >= 0 && t <= std::numeric_limits<std::int32_t>::max())) Rcpp::stop("course length out of range");
    if (scale < 1 || offset < 0) Rcpp::stop("scale below 1 or offset below 0");
    const auto length = static_cast<std::int32_t>(t);
    const std::int64_t s = length == 0 ? 0 : static_cast<std::int64_t>(samples.size()) / length;
    const std::int32_t coarse = nq::coarseGrainedLength(length, scale, offset);
    const std::vector<float> rounded = singles(samples);
    std::vector<float> grained(static_cast<std::size_t>(s) * static_cast<std::size_t>(coarse));
    for (std::int64_t k = 0; k < s; ++k) {
        nq::coarseGrainCourse(rounded.data() + k * length, length, scale, offset, grained.data() + k * coarse);
    }
    Rcpp::NumericMatrix out(coarse, static_cast<int>(s));
    for (std::size_t i = 0; i < grained.size(); ++i) out[static_cast<R_xlen_t>(i)] = grained[i];
    return out;
}

// One scale value per course of t samples: rescaled as the data tool rescales a coarse-grained
// course, or else by the rule (1 "sd", 2 "sd1") over the course's finite samples.
// [[Rcpp::export(name = ".nq_scale_values")]]
Rcpp::NumericVector nqScaleValues(Rcpp::NumericVector samples, double t, bool rescaled, int rule) {
    if (!(t >= 0 && t <= std::numeric_limits<std::int32_t>::max())) Rcpp::stop("course length out of range");
    const auto length = static_cast<std::int32_t>(t);
    const std::int64_t s = length <= 0 ? 0 : static_cast<std::int64_t>(samples.size()) / length;
    const std::vector<float> rounded = singles(samples);
    std::vector<float> values(static_cast<std::size_t>(s));
    for (std::int64_t k = 0; k < s; ++k) {
        const float* x = rounded.data() + k * length;
        values[static_cast<std::size_t>(k)] =
            rescaled ? nq::rescaledScale(x, length)
                     : nq::scaleValueOf(scaleRule(static_cast<Scales>(rule)), x, static_cast<std::size_t>(length), true);
    }
    return doubles(values.data(), values.size());
}

// The sample entropies of pair counts added over segments or offsets, as the engine forms one.
// [[Rcpp::export(name = ".nq_sample_entropy_of_pairs")]]
Rcpp::NumericVector nqSampleEntropyOfPairs(Rcpp::NumericVector pairsM, Rcpp::NumericVector pairsM1) {
    if (pairsM.size() != pairsM1.size()) Rcpp::stop("pair counts of different lengths");
    Rcpp::NumericVector out(pairsM.size());
    constexpr double beyond = 0x1p63;
    for (R_xlen_t k = 0; k < pairsM.size(); ++k) {
        const double first = pairsM[k];
        const double second = pairsM1[k];
        // NA (a course left unmeasured) stays NA.
        out[k] = isNan(first) || isNan(second) || !(std::fabs(first) < beyond && std::fabs(second) < beyond)
                     ? NA_REAL
                     : nq::sampleEntropyOfPairs(static_cast<std::int64_t>(first), static_cast<std::int64_t>(second));
    }
    return out;
}

// The tools' words for the problems the R half reports.
// [[Rcpp::export(name = ".nq_short_courses_warning")]]
std::string nqShortCoursesWarning(double t) { return nq::shortCoursesWarning(static_cast<std::uint64_t>(t)); }

// [[Rcpp::export(name = ".nq_shorter_than_dimension")]]
std::string nqShorterThanDimension(double t, int m, int delay) {
    return nq::shorterThanDimension(static_cast<long long>(t), m, delay);
}

// [[Rcpp::export(name = ".nq_least_dimension")]]
int nqLeastDimension() { return nq::kLeastDimension; }

// [[Rcpp::export(name = ".nq_dimension_below_least")]]
std::string nqDimensionBelowLeast(std::string given) { return nq::dimensionBelowLeast(given); }

// [[Rcpp::export(name = ".nq_kernel")]]
std::string nqKernel() { return nq::chooseMatchKernel().name; }

// [[Rcpp::export(name = ".nq_read_time_courses")]]
Rcpp::List nqReadTimeCourses(std::string path) {
    nq::TimeCourseSet set;
    nq::FileFailure failure;
    if (!nq::loadTimeCourses(path, set, &failure)) return refusal(failure);
    const std::size_t n = static_cast<std::size_t>(set.s) * static_cast<std::size_t>(set.t);
    Rcpp::NumericMatrix courses(set.t, set.s);
    for (std::size_t i = 0; i < n; ++i) courses[static_cast<R_xlen_t>(i)] = set.samples[i];
    return Rcpp::List::create(Rcpp::Named("courses") = courses,
                              Rcpp::Named("scales") = doubles(set.scales.get(), static_cast<std::size_t>(set.s)));
}

// Scales NULL: each course's population standard deviation over its finite samples.
// [[Rcpp::export(name = ".nq_write_time_courses")]]
Rcpp::List nqWriteTimeCourses(std::string path, Rcpp::NumericVector samples, double t, double s, int rule,
                              Rcpp::NumericVector scales) {
    if (!nq::timeCourseCountsFit(static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(t)) ||
        static_cast<double>(samples.size()) != s * t) {
        nq::FileFailure failure;
        failure.text = path + ": " + std::to_string(static_cast<long long>(s)) + " courses of " +
                       std::to_string(static_cast<long long>(t)) + " samples are more than a time-course file holds";
        return refusal(failure);
    }
    const auto courses = static_cast<std::int32_t>(s);
    const auto length = static_cast<std::int32_t>(t);
    const std::vector<float> rounded = singles(samples);
    std::vector<float> values = singles(scales);
    if (static_cast<Scales>(rule) != Scales::given) {
        values.assign(static_cast<std::size_t>(courses), 0.0f);
        for (std::int32_t k = 0; k < courses; ++k) {
            values[static_cast<std::size_t>(k)] =
                nq::scaleValueOf(scaleRule(static_cast<Scales>(rule)),
                                 rounded.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(length),
                                 static_cast<std::size_t>(length), true);
        }
    } else if (values.size() != static_cast<std::size_t>(courses)) {
        Rcpp::stop("one scale value per course is needed");
    }
    nq::FileFailure failure;
    if (!nq::writeTimeCourses(path, courses, length, values.data(), rounded.data(), &failure)) return refusal(failure);
    return Rcpp::List::create();
}

// [[Rcpp::export(name = ".nq_read_results")]]
Rcpp::List nqReadResults(std::string path) {
    nq::ResultFile file;
    nq::FileFailure failure;
    if (!nq::loadResults(path, file, &failure)) return refusal(failure);
    const auto s = static_cast<std::size_t>(file.s);
    return Rcpp::List::create(Rcpp::Named("m") = file.m, Rcpp::Named("r") = static_cast<double>(file.r),
                              Rcpp::Named("sample_entropy") = doubles(file.results.sampleEntropy.get(), s),
                              Rcpp::Named("approximate_entropy") = doubles(file.results.approximateEntropy.get(), s));
}
