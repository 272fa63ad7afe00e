#pragma once
// The values of one run, as the command line gives them, and their starting values.

#include <cstdint>
#include <string>

#include "engine/defaults.hpp"

namespace nq {

// -d and -r start from the engine's defaults; a -d below kLeastDimension is raised to it.
inline constexpr std::int32_t kDefaultVerbosity = 1;

struct RunSettings {
    std::string inputName;   // -i: the time-course file
    std::string outputName;  // -o: the result file; empty means none is written
    // -s and -t are taken and kept as given until the run replaces both by the file's header,
    // which is what every later step reads.
    std::int32_t s = 0;
    std::int32_t t = 0;
    std::int32_t m = kDefaultDimension;  // -d, the embedding dimension
    float r = kDefaultToleranceFactor;   // -r, the tolerance factor
    std::int32_t verbosity = kDefaultVerbosity;  // -v: accepted and kept; no output depends on it
};

}  // namespace nq
