#pragma once
// The two shapes of a file error on standard error: the system's text for a cause, as perror
// prints it, and the tool's own one-line description of a malformed file.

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

}  // namespace nq
