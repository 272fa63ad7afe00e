#pragma once
// The two shapes of a file error: the system's text for a cause, as perror prints it, and the
// tool's own one-line description of a malformed file. The tools print the line on standard
// error; a caller that reports in its own way (the Python module) passes a FileFailure instead.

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

// "3 samples", "1 sample".
inline std::string counted(long long count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// The problems both file headers can have.
inline std::string truncatedHeader(std::size_t got, std::size_t of) {
    return "truncated header: " + std::to_string(got) + " of " + std::to_string(of) + " bytes";
}

inline std::string negativeCourseCount(std::int32_t s) {
    return "header gives a negative number of time courses (" + std::to_string(s) + ")";
}

// Courses of t samples measured at embedding dimension m, when t < m.
inline std::string shorterThanDimension(std::int32_t t, std::int32_t m) {
    return "time courses of " + counted(t, "sample") + " are shorter than the embedding dimension " +
           std::to_string(m);
}

}  // namespace nq
