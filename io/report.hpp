#pragma once
// The one list of the problems the tools report, all in one shape, "NAME: problem": the file's
// name, then either the system's text for a cause, as perror prints it, or the tool's own
// one-line description. The tools print the line on standard error; a caller that reports in its
// own way (the Python module) passes a FileFailure instead.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace nq {

// One refused file: the line the tools print (without its newline) and the system's error
// number, 0 when the file itself is at fault.
struct FileFailure {
    int error = 0;
    std::string text;
};

inline void reportLine(std::string line, int error, FileFailure* failure) {
    if (failure) {
        failure->error = error;
        failure->text = std::move(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

inline void reportSystemError(const std::string& name, int error, FileFailure* failure = nullptr) {
    reportLine(name + ": " + std::strerror(error), error, failure);
}

inline void reportFileProblem(const std::string& name, const std::string& problem, FileFailure* failure = nullptr) {
    reportLine(name + ": " + problem, 0, failure);
}

// Every problem the tools report in their own words, each the part after "NAME: ". The system's
// causes come from reportSystemError, in the system's own words.

// "3 samples", "1 sample".
inline std::string counted(long long count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "2 time courses of 3 samples".
inline std::string describeCourses(long long s, long long t) {
    return counted(s, "time course") + " of " + counted(t, "sample");
}

// The problems both file headers can have.
inline std::string truncatedHeader(std::size_t got, std::size_t of) {
    return "truncated header: " + std::to_string(got) + " of " + std::to_string(of) + " bytes";
}

inline std::string negativeCourseCount(std::int32_t s) {
    return "header gives a negative number of time courses (" + std::to_string(s) + ")";
}

inline std::string negativeCourseLength(std::int32_t t) {
    return "header gives a negative time-course length (" + std::to_string(t) + ")";
}

// A time-course file (or pipe) that ends before its header's counts do.
inline std::string shortTimeCourseFile(std::uint64_t holds, std::uint64_t need, std::int32_t s, std::int32_t t) {
    return "file holds " + std::to_string(holds) + " bytes but its header calls for " + std::to_string(need) + " (" +
           describeCourses(s, t) + ")";
}

// Memory for a run over s courses of t samples that cannot be had; `blockBytes`, when given, is
// the block beyond the block limit.
inline std::string noMemoryForCourses(std::int32_t s, std::int32_t t, std::uint64_t blockBytes = 0) {
    std::string text = "cannot obtain memory for " + describeCourses(s, t);
    if (blockBytes > 0) text += " (" + std::to_string(blockBytes) + " bytes in one block)";
    return text;
}

// Courses of t samples measured at embedding dimension m, when t < m.
inline std::string shorterThanDimension(std::int32_t t, std::int32_t m) {
    return "time courses of " + counted(t, "sample") + " are shorter than the embedding dimension " +
           std::to_string(m);
}

// A result file whose size is not 12 + 8 * s.
inline std::string wrongResultFileSize(std::uint64_t holds, std::int32_t s, std::uint64_t want) {
    return "file holds " + std::to_string(holds) + " bytes but a result file of " + counted(s, "course") + " holds " +
           std::to_string(want);
}

inline std::string noMemoryForResults(std::int32_t s) {
    return "cannot obtain memory for " + std::to_string(s) + " results";
}

inline std::string resultsEndEarly() { return "file ends before its results do"; }

// Below this many samples the estimates are too uncertain to compare courses by; the usual
// advice is at least 10^m samples.
inline constexpr std::uint64_t kShortCourse = 100;

// The warning, after "NAME: warning: ", about courses of t samples; empty when t is long enough.
inline std::string shortCoursesWarning(std::uint64_t t) {
    if (t >= kShortCourse) return {};
    return "courses of " + counted(static_cast<long long>(t), "sample") + " are short for these estimates (fewer than " +
           std::to_string(kShortCourse) + "; the usual advice is at least 10^m samples)";
}

// An output that names one of the run's inputs.
inline std::string wouldReplaceInput(const std::string& input) { return "would replace the input " + input; }

}  // namespace nq
