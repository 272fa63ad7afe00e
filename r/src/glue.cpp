// The compiled half of the R package nquillet: R's numbers into the engine and io's file readers
// and writers, plain R values out. The R half checks and shapes the arguments and raises the
// conditions; this half still checks every size it relies on, reports failures as values (never
// by a jump through C++ frames) and measures on a thread of its own, so that the R session can
// interrupt a long measurement.

#include <Rcpp.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/scale_rule.hpp"
#include "io/time_course_file.hpp"

namespace {

// NaN and infinity told by their bits: this file is compiled with R's flags, which may assume
// finite arithmetic.
bool isNan(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x7FF0000000000000u) == 0x7FF0000000000000u && (bits & 0x000FFFFFFFFFFFFFu) != 0;
}

bool isFinite(float value) { return (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) != 0x7F800000u; }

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

// Whether the user has asked R to interrupt; the interruption is then raised by the caller once
// nothing of the measurement is left running.
bool interruptionPending() { return R_ToplevelExec(checkInterruption, nullptr) == FALSE; }

enum class Missing { fail = 0, omit = 1, propagate = 2 };
enum class Scales { given = 0, populationSd = 1, sampleSd = 2 };

// The data tool's rule for the computed scale values, so that "sd" is the bits `pack` writes.
nq::ScaleRule scaleRule(Scales rule) { return rule == Scales::sampleSd ? nq::ScaleRule::sd1 : nq::ScaleRule::sd; }

struct Batch {
    const float* samples = nullptr;  // s courses of t samples, course after course
    std::int64_t s = 0;
    std::int32_t t = 0;
    std::int32_t m = 2;
    float r = 0.2f;
    Scales rule = Scales::populationSd;
    const float* scales = nullptr;
    Missing missing = Missing::fail;
};

struct Outcome {
    bool outOfMemory = false;
    std::int64_t badCourse = -1;   // under Missing::fail: the first course holding a non-finite sample
    std::int32_t badPosition = -1;  // and that sample's position in it
};

std::int32_t firstNonFinite(const float* x, std::int32_t t) {
    for (std::int32_t i = 0; i < t; ++i) {
        if (!isFinite(x[i])) return i;
    }
    return -1;
}

// Measures the batch course after course until done or `stop` is set. A course with a missing
// sample under Missing::propagate is marked in `propagated`, for the R half to give NA.
Outcome measureAll(const Batch& batch, float* sampleEntropy, float* approximateEntropy, int* propagated,
                   const std::atomic<bool>& stop) {
    Outcome outcome;
    nq::MatchCounts counts;
    nq::MatchWorkspace workspace;
    if (!nq::obtainMatchCounts(batch.t, counts) ||
        !nq::obtainMatchWorkspace(batch.t, batch.m, nq::chooseMatchKernel(), workspace)) {
        outcome.outOfMemory = true;
        return outcome;
    }
    workspace.stop = &stop;
    for (std::int64_t k = 0; k < batch.s && !stop; ++k) {
        const float* course = batch.samples + k * batch.t;
        if (batch.missing != Missing::omit) {
            const std::int32_t bad = firstNonFinite(course, batch.t);
            if (bad >= 0 && batch.missing == Missing::fail) {
                outcome.badCourse = k;
                outcome.badPosition = bad;
                return outcome;
            }
            if (bad >= 0) {
                propagated[k] = 1;
                continue;
            }
        }
        const float scale = batch.rule == Scales::given
                                ? batch.scales[k]
                                : nq::scaleValueOf(scaleRule(batch.rule), course, static_cast<std::size_t>(batch.t), true);
        const nq::CourseEntropy entropy =
            nq::measureTimeCourse(course, batch.t, batch.m, batch.r, scale, counts, workspace);
        sampleEntropy[k] = entropy.sampleEntropy;
        approximateEntropy[k] = entropy.approximateEntropy;
    }
    return outcome;
}

}  // namespace

// (sample_entropy, approximate_entropy, propagated, bad_course, bad_position) of s courses of t
// samples held as R holds a matrix, one course per column; bad_course is 1-based, 0 for none.
// [[Rcpp::export(name = ".nq_measure_glue")]]
Rcpp::List nqMeasure(Rcpp::NumericVector samples, double t, int m, double r, int rule,
                     Rcpp::NumericVector scales, int missing) {
    if (!(t >= 0 && t <= std::numeric_limits<std::int32_t>::max())) Rcpp::stop("course length out of range");
    Batch batch;
    batch.t = static_cast<std::int32_t>(t);
    batch.s = batch.t == 0 ? 0 : static_cast<std::int64_t>(samples.size()) / batch.t;
    if (batch.s * batch.t != static_cast<std::int64_t>(samples.size())) Rcpp::stop("samples do not fill the courses");
    if (m < 2 || (batch.s > 0 && batch.t < m)) Rcpp::stop("courses shorter than m");
    batch.m = m;
    batch.r = single(r);
    batch.rule = static_cast<Scales>(rule);
    batch.missing = static_cast<Missing>(missing);
    const std::vector<float> rounded = singles(samples);
    const std::vector<float> givenScales = singles(scales);
    if (batch.rule == Scales::given && static_cast<std::int64_t>(givenScales.size()) != batch.s) {
        Rcpp::stop("one scale value per course is needed");
    }
    batch.samples = rounded.data();
    batch.scales = givenScales.data();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> sampleEntropy(static_cast<std::size_t>(batch.s), nan);
    std::vector<float> approximateEntropy(static_cast<std::size_t>(batch.s), nan);
    Rcpp::IntegerVector propagated(static_cast<R_xlen_t>(batch.s));
    std::vector<int> marks(static_cast<std::size_t>(batch.s), 0);

    // The measurement runs on a thread of its own while this one, R's, asks every 50 ms whether
    // the user interrupted; no R object is touched there.
    std::atomic<bool> stop{false};
    Outcome outcome;
    bool interrupted = false;
    if (batch.s > 0) {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        auto work = [&] {
            const Outcome found = measureAll(batch, sampleEntropy.data(), approximateEntropy.data(), marks.data(), stop);
            const std::lock_guard<std::mutex> lock(mutex);
            outcome = found;
            done = true;
            finished.notify_all();
        };
        std::thread worker;
        try {
            worker = std::thread(work);
        } catch (const std::system_error&) {
            work();  // no thread to be had: measured here, without interruption
        }
        if (worker.joinable()) {
            std::unique_lock<std::mutex> lock(mutex);
            while (!finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) {
                lock.unlock();
                if (!interrupted && interruptionPending()) {
                    interrupted = true;
                    stop = true;
                }
                lock.lock();
            }
            lock.unlock();
            worker.join();
        }
    }
    if (interrupted) throw Rcpp::internal::InterruptedException();
    for (std::size_t k = 0; k < marks.size(); ++k) propagated[static_cast<R_xlen_t>(k)] = marks[k];
    return Rcpp::List::create(
        Rcpp::Named("sample_entropy") = doubles(sampleEntropy.data(), sampleEntropy.size()),
        Rcpp::Named("approximate_entropy") = doubles(approximateEntropy.data(), approximateEntropy.size()),
        Rcpp::Named("propagated") = propagated,
        Rcpp::Named("out_of_memory") = outcome.outOfMemory,
        Rcpp::Named("bad_course") = static_cast<double>(outcome.badCourse + 1),
        Rcpp::Named("bad_position") = outcome.badPosition + 1);
}

// The tools' words for the problems the R half reports.
// [[Rcpp::export(name = ".nq_short_courses_warning")]]
std::string nqShortCoursesWarning(double t) { return nq::shortCoursesWarning(static_cast<std::uint64_t>(t)); }

// [[Rcpp::export(name = ".nq_shorter_than_dimension")]]
std::string nqShorterThanDimension(double t, int m) { return nq::shorterThanDimension(static_cast<std::int32_t>(t), m); }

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
