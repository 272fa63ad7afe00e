// The compiled half of the Python module nquillet: NumPy arrays into the engine and the file
// readers and writers of io, NumPy arrays out. The Python half checks and shapes the arguments;
// this half trusts their types but still checks every size it relies on.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cross_matching.hpp"
#include "engine/defaults.hpp"
#include "engine/match_kernel.hpp"
#include "io/coarse_grain_values.hpp"
#include "io/course_batch.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/rounding_loss.hpp"
#include "io/scale_values.hpp"
#include "io/time_course_file.hpp"

namespace py = pybind11;

namespace nq {
namespace {

using FloatArray = py::array_t<float, py::array::c_style>;

// A refused file as Python reports its own: OSError of the subclass for the cause
// (FileNotFoundError, IsADirectoryError, ...) with its errno, or ValueError for a malformed file.
// Either way the message is the line the command-line tools print.
[[noreturn]] void raiseRefusal(const FileFailure& failure) {
    py::object text = py::reinterpret_steal<py::object>(
        PyUnicode_DecodeFSDefaultAndSize(failure.text.data(), static_cast<Py_ssize_t>(failure.text.size())));
    if (!text) throw py::error_already_set();
    if (failure.error == 0) {
        PyErr_SetObject(PyExc_ValueError, text.ptr());
        throw py::error_already_set();
    }
    // OSError(errno, ...) picks the subclass. Made with the line alone and given its errno
    // afterwards, the error's str() is the line, without an "[Errno N]" prefix.
    const py::object kind = py::type::of(py::reinterpret_borrow<py::object>(PyExc_OSError)(failure.error, ""));
    py::object error = kind(text);
    error.attr("errno") = failure.error;
    PyErr_SetObject(kind.ptr(), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raise(PyObject* kind, const std::string& message) {
    PyErr_SetString(kind, message.c_str());
    throw py::error_already_set();
}

// A NumPy array over a block that the array then owns, so that a loaded file is not copied.
template <typename Block>
FloatArray arrayOwning(Block block, std::vector<py::ssize_t> shape) {
    auto held = std::make_unique<Block>(std::move(block));
    float* data = held->get();
    py::capsule owner(held.get(), [](void* p) { delete static_cast<Block*>(p); });
    static_cast<void>(held.release());
    return FloatArray(std::move(shape), data, owner);
}

std::int32_t courseLength(const FloatArray& courses) {
    if (courses.ndim() != 2) raise(PyExc_ValueError, "courses must be a 2-D array");
    if (courses.shape(1) > std::numeric_limits<std::int32_t>::max()) {
        raise(PyExc_MemoryError, "courses of " + std::to_string(courses.shape(1)) +
                                     " samples are longer than a time-course file holds");
    }
    return static_cast<std::int32_t>(courses.shape(1));
}

void checkScales(const FloatArray& scales, py::ssize_t s) {
    if (scales.ndim() != 1 || scales.shape(0) != s) {
        raise(PyExc_ValueError, std::to_string(scales.size()) + " scale values for " + std::to_string(s) + " courses");
    }
}

// The batch of (s, t) courses that measure and count run, its arguments checked.
using StartArray = py::array_t<std::int64_t, py::array::c_style>;
using LengthArray = py::array_t<std::int32_t, py::array::c_style>;

// Whether courses of t samples are too short for templates of m components `delay` apart.
bool tooShort(std::int64_t t, int m, int delay) { return t < static_cast<std::int64_t>(m) * delay; }

// Courses of different lengths, one after the other in `samples` (1-D): their number, and the
// length of the longest, which the threads' work memory is obtained for.
void setRagged(CourseBatch& batch, const FloatArray& samples, const StartArray& starts, const LengthArray& lengths,
               int m, int delay) {
    if (samples.ndim() != 1 || starts.ndim() != 1 || lengths.ndim() != 1 || starts.shape(0) != lengths.shape(0)) {
        raise(PyExc_ValueError, "courses of different lengths need 1-D samples, starts and lengths");
    }
    batch.s = lengths.shape(0);
    batch.samples = samples.data();
    batch.starts = starts.data();
    batch.lengths = lengths.data();
    std::int32_t shortest = std::numeric_limits<std::int32_t>::max();
    batch.t = 0;
    for (py::ssize_t k = 0; k < batch.s; ++k) {
        const std::int64_t start = batch.starts[k];
        const std::int32_t length = batch.lengths[k];
        if (start < 0 || length < 0 || start > samples.shape(0) - length) {
            raise(PyExc_ValueError, "course " + std::to_string(k) + " lies outside the samples");
        }
        shortest = std::min(shortest, length);
        batch.t = std::max(batch.t, length);
    }
    if (batch.s > 0 && tooShort(shortest, m, delay)) raise(PyExc_ValueError, shorterThanDimension(shortest, m, delay));
}

CourseBatch batchOf(const FloatArray& courses, int m, float r, const std::optional<FloatArray>& scales,
                    std::optional<ScaleRule> rule, MissingPolicy policy, int threads, int delay,
                    const std::optional<StartArray>& starts, const std::optional<LengthArray>& lengths) {
    CourseBatch batch;
    if (m < nq::kLeastDimension) {
        raise(PyExc_ValueError, dimensionBelowLeast(std::to_string(m)));
    }
    if (delay < 1) raise(PyExc_ValueError, "delay must be at least 1");
    if (starts && lengths) {
        setRagged(batch, courses, *starts, *lengths, m, delay);
    } else {
        batch.t = courseLength(courses);
        batch.s = courses.shape(0);
        batch.samples = courses.data();
    }
    batch.m = m;
    batch.delay = delay;
    batch.r = r;
    batch.rule = rule;
    batch.policy = policy;
    batch.threads = threads;
    batch.kernel = &chooseMatchKernel();
    if (batch.s > 0 && tooShort(batch.t, m, delay)) raise(PyExc_ValueError, shorterThanDimension(batch.t, m, delay));
    if (!rule) {
        if (!scales) raise(PyExc_ValueError, "no scale values given");
        checkScales(*scales, batch.s);
        batch.scales = scales->data();
    }
    return batch;
}

// Runs one of measureCourses and countCourses without the interpreter's lock and raises what
// stopped it. Ctrl-C sets a flag that only the interpreter's main thread acts on, and only with
// the lock: the waiting thread takes the lock for a moment to run the signal handlers, and gives
// up the batch when one raises (KeyboardInterrupt), which then stays set for this thread.
template <typename Run>
BatchOutcome runUnlocked(const CourseBatch& batch, Run run) {
    const Interruption interrupted = [] {
        const py::gil_scoped_acquire locked;
        return PyErr_CheckSignals() != 0;
    };
    BatchOutcome outcome;
    {
        const py::gil_scoped_release unlocked;
        outcome = run(interrupted);
    }
    if (outcome.interrupted) throw py::error_already_set();
    if (outcome.outOfMemory) {
        raise(PyExc_MemoryError, "cannot obtain memory for the counts of courses of " +
                                     counted(batch.t, "sample") + " on " + counted(batch.threads, "thread"));
    }
    return outcome;
}

py::tuple measure(const FloatArray& courses, int m, float r, std::optional<FloatArray> scales, std::optional<ScaleRule> rule,
                MissingPolicy policy, int threads, int delay, std::optional<StartArray> starts,
                std::optional<LengthArray> lengths) {
    const CourseBatch batch = batchOf(courses, m, r, scales, rule, policy, threads, delay, starts, lengths);
    FloatArray sampleEntropy(batch.s);
    FloatArray approximateEntropy(batch.s);
    float* sampleOut = sampleEntropy.mutable_data();
    float* approximateOut = approximateEntropy.mutable_data();
    const BatchOutcome outcome = runUnlocked(batch, [&](const Interruption& interrupted) {
        return measureCourses(batch, sampleOut, approximateOut, interrupted);
    });
    return py::make_tuple(sampleEntropy, approximateEntropy, outcome.nonFiniteCourse, outcome.nonFinitePosition,
                          outcome.nonFiniteValue);
}

py::tuple count(const FloatArray& courses, int m, float r, std::optional<FloatArray> scales, std::optional<ScaleRule> rule,
                MissingPolicy policy, int threads, int delay, std::optional<StartArray> starts,
                std::optional<LengthArray> lengths) {
    using CountArray = py::array_t<std::int64_t, py::array::c_style>;
    const CourseBatch batch = batchOf(courses, m, r, scales, rule, policy, threads, delay, starts, lengths);
    CountArray pairsM(batch.s);
    CountArray pairsM1(batch.s);
    std::int64_t* pairsMOut = pairsM.mutable_data();
    std::int64_t* pairsM1Out = pairsM1.mutable_data();
    const BatchOutcome outcome = runUnlocked(batch, [&](const Interruption& interrupted) {
        return countCourses(batch, pairsMOut, pairsM1Out, interrupted);
    });
    return py::make_tuple(pairsM, pairsM1, outcome.nonFiniteCourse, outcome.nonFinitePosition,
                          outcome.nonFiniteValue);
}

// The courses (s, t) coarse-grained at `scale` from sample `offset` on, by the data tool's rule.
FloatArray coarseGrain(const FloatArray& courses, int scale, int offset) {
    const std::int32_t t = courseLength(courses);
    if (scale < 1 || offset < 0) raise(PyExc_ValueError, "scale must be at least 1 and offset at least 0");
    const py::ssize_t s = courses.shape(0);
    const std::int32_t length = coarseGrainedLength(t, scale, offset);
    FloatArray out(std::vector<py::ssize_t>{s, length});
    const float* from = courses.data();
    float* to = out.mutable_data();
    {
        const py::gil_scoped_release unlocked;
        for (py::ssize_t k = 0; k < s; ++k) coarseGrainCourse(from + k * t, t, scale, offset, to + k * length);
    }
    return out;
}

// One scale value per course (s, t): rescaled as the data tool rescales a coarse-grained course,
// or else the standard deviation over the finite samples (population, or with `sample` n - 1).
FloatArray scaleValues(const FloatArray& courses, bool rescaled, ScaleRule rule) {
    const std::int32_t t = courseLength(courses);
    const py::ssize_t s = courses.shape(0);
    FloatArray out(s);
    for (py::ssize_t k = 0; k < s; ++k) {
        const float* x = courses.data() + k * t;
        out.mutable_data()[k] = rescaled ? rescaledScale(x, t) : scaleValueOf(rule, x, static_cast<std::size_t>(t), true);
    }
    return out;
}

// Cross matches of two 1-D courses of at least m * delay samples each.
py::tuple crossCount(const FloatArray& x, const FloatArray& y, int m, float tol, int delay) {
    if (x.ndim() != 1 || y.ndim() != 1) raise(PyExc_ValueError, "cross counts take two 1-D courses");
    if (m < 1) raise(PyExc_ValueError, "m must be at least 1");
    if (delay < 1) raise(PyExc_ValueError, "delay must be at least 1");
    if (x.shape(0) > std::numeric_limits<std::int32_t>::max() || y.shape(0) > std::numeric_limits<std::int32_t>::max()) {
        raise(PyExc_MemoryError, "courses longer than a time-course file holds");
    }
    const auto nx = static_cast<std::int32_t>(x.shape(0));
    const auto ny = static_cast<std::int32_t>(y.shape(0));
    if (tooShort(std::min(nx, ny), m, delay)) raise(PyExc_ValueError, shorterThanDimension(std::min(nx, ny), m, delay));
    CrossPairs pairs;
    {
        const py::gil_scoped_release unlocked;
        pairs = countCrossMatches(x.data(), nx, y.data(), ny, m, tol, delay);
    }
    return py::make_tuple(pairs.pairsM, pairs.pairsM1);
}

// A name that the system would cut at its first NUL byte: refused as Python's own open() refuses it.
void checkPath(const std::string& name) {
    if (name.find('\0') != std::string::npos) raise(PyExc_ValueError, "embedded null byte");
}

// Runs one of io's file operations without the interpreter's lock (they touch no Python object)
// and raises its refusal.
template <typename Operation>
void runFileOperation(Operation operation) {
    FileFailure failure;
    bool done;
    {
        const py::gil_scoped_release unlocked;
        done = operation(&failure);
    }
    if (!done) raiseRefusal(failure);
}

py::tuple readTimeCourseFile(const std::string& name) {
    checkPath(name);
    TimeCourseSet set;
    // Any length is read; the measurement checks it against m.
    runFileOperation([&](FileFailure* failure) { return loadTimeCourses(name, set, failure); });
    return py::make_tuple(arrayOwning(std::move(set.samples), {set.s, set.t}),
                          arrayOwning(std::move(set.scales), {set.s}));
}

void writeTimeCourseFile(const std::string& name, const FloatArray& courses, std::optional<FloatArray> scales) {
    checkPath(name);
    const std::int32_t t = courseLength(courses);
    const py::ssize_t s = courses.shape(0);
    if (!timeCourseCountsFit(static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(t))) {
        raise(PyExc_ValueError, name + ": " + std::to_string(s) + " courses of " + std::to_string(t) +
                                    " samples are more than a time-course file holds");
    }
    if (scales) checkScales(*scales, s);
    const float* samples = courses.data();
    const float* given = scales ? scales->data() : nullptr;
    runFileOperation([&](FileFailure* failure) {
        std::vector<float> computed;
        if (!given) {
            computed.resize(static_cast<std::size_t>(s));
            for (py::ssize_t k = 0; k < s; ++k) {
                computed[static_cast<std::size_t>(k)] =
                    standardDeviation(samples + k * t, static_cast<std::size_t>(t), false, true);
            }
        }
        return writeTimeCourses(name, static_cast<std::int32_t>(s), t, given ? given : computed.data(), samples,
                                failure);
    });
}

// (course, before, after, courses) of the courses that rounding to float32 leaves with fewer than
// half their distinct values: the first such course (-1 for none), its distinct values as given
// (`given`, float64, shaped as `courses`) and as rounded, and how many courses are so left.
using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
py::tuple roundingLossOf(const DoubleArray& given, const FloatArray& courses, std::optional<StartArray> starts,
                         std::optional<LengthArray> lengths) {
    if (given.ndim() != courses.ndim() || given.size() != courses.size() || given.shape(0) != courses.shape(0)) {
        raise(PyExc_ValueError, "the given values and the rounded courses differ in shape");
    }
    RoundingLoss loss;
    if (starts && lengths) {
        CourseBatch batch;
        setRagged(batch, courses, *starts, *lengths, 0, 1);  // where the courses lie; any length will do
        loss = roundingLoss(given.data(), courses.data(), batch.s, batch.t, batch.starts, batch.lengths);
    } else {
        const std::int32_t t = courseLength(courses);
        loss = roundingLoss(given.data(), courses.data(), courses.shape(0), t);
    }
    return py::make_tuple(loss.course, loss.before, loss.after, loss.courses);
}

py::tuple readResultFile(const std::string& name) {
    checkPath(name);
    ResultFile file;
    runFileOperation([&](FileFailure* failure) { return loadResults(name, file, failure); });
    return py::make_tuple(file.m, file.r, arrayOwning(std::move(file.results.sampleEntropy), {file.s}),
                          arrayOwning(std::move(file.results.approximateEntropy), {file.s}));
}

}  // namespace
}  // namespace nq

PYBIND11_MODULE(_nquillet, module) {
    using namespace nq;
    module.doc() = "The compiled half of nquillet; use the functions of the nquillet package.";
    module.attr("__version__") = NQUILLET_VERSION;
    module.attr("kernel") = nq::chooseMatchKernel().name;
    // The engine's defaults, which the Python signatures repeat (a test checks they agree).
    module.attr("least_m") = nq::kLeastDimension;
    module.attr("default_m") = nq::kDefaultDimension;
    module.attr("default_r") = nq::kDefaultToleranceFactor;

    // The scale rules under the names every front end takes.
    py::enum_<nq::ScaleRule> scaleRules(module, "ScaleRule");
    for (const nq::ScaleRule rule : {nq::ScaleRule::sd, nq::ScaleRule::sd1, nq::ScaleRule::one}) {
        scaleRules.value(nq::scaleRuleName(rule), rule);
    }
    module.attr("scale_rule_choices") = nq::kScaleRuleChoices;
    py::enum_<MissingPolicy>(module, "MissingPolicy")
        .value("raise_", MissingPolicy::raise)
        .value("propagate", MissingPolicy::propagate)
        .value("omit", MissingPolicy::omit);

    module.def("measure", &measure, py::arg("courses"), py::arg("m"), py::arg("r"), py::arg("scales"),
               py::arg("rule"), py::arg("policy"), py::arg("threads"), py::arg("delay"), py::arg("starts") = py::none(),
               py::arg("lengths") = py::none(),
               "(sample_entropy, approximate_entropy, first_bad_course, first_bad_position, first_bad_value) of (s, t) courses.");
    module.def("count", &count, py::arg("courses"), py::arg("m"), py::arg("r"), py::arg("scales"), py::arg("rule"),
               py::arg("policy"), py::arg("threads"), py::arg("delay"), py::arg("starts") = py::none(),
               py::arg("lengths") = py::none(),
               "(pairs_m, pairs_m1, first_bad_course, first_bad_position, first_bad_value) of (s, t) courses.");
    module.def("coarse_grain", &coarseGrain, py::arg("courses"), py::arg("scale"), py::arg("offset"),
               "(s, (t - offset) // scale) coarse-grained courses.");
    module.def("scale_values", &scaleValues, py::arg("courses"), py::arg("rescaled"), py::arg("rule"),
               "One scale value per course.");
    module.def("cross_count", &crossCount, py::arg("x"), py::arg("y"), py::arg("m"), py::arg("tol"), py::arg("delay"),
               "(pairs_m, pairs_m1) between the templates of x and those of y.");
    module.def(
        "shorter_than_dimension",
        [](std::int64_t t, int m, int delay) { return nq::shorterThanDimension(t, m, delay); }, py::arg("t"),
        py::arg("m"), py::arg("delay"), "The tools' words for courses of t samples, fewer than m * delay.");
    module.def(
        "short_courses_warning", [](std::int64_t t) { return nq::shortCoursesWarning(static_cast<std::uint64_t>(t)); },
        py::arg("t"), "The tools' warning about courses of t samples, or an empty string when they are long enough.");
    module.def(
        "dimension_below_least", [](const std::string& given) { return nq::dimensionBelowLeast(given); },
        py::arg("given"), "The words refusing an m below least_m, given as the caller wrote it.");
    module.def("rounding_loss", &roundingLossOf, py::arg("given"), py::arg("courses"), py::arg("starts") = py::none(),
               py::arg("lengths") = py::none(),
               "(course, before, after, courses) of the courses that rounding leaves too few distinct values.");
    module.def("read_time_courses", &readTimeCourseFile, py::arg("path"), "(courses, scales) of a time-course file.");
    module.def("write_time_courses", &writeTimeCourseFile, py::arg("path"), py::arg("courses"), py::arg("scales"),
               "Writes a time-course file; scales None: each course's standard deviation.");
    module.def("read_results", &readResultFile, py::arg("path"),
               "(m, r, sample_entropy, approximate_entropy) of a result file.");
}
