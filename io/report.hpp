#pragma once
// The two shapes of a file error on standard error: the system's text for a cause, as perror
// prints it, and the tool's own one-line description of a malformed file.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace nq {

inline void reportSystemError(const std::string& name, int error) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), std::strerror(error));
}

inline void reportFileProblem(const std::string& name, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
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

}  // namespace nq
