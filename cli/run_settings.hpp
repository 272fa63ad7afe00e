#pragma once
// The values of one run, as the command line gives them, and their starting values.

#include <cstdint>
#include <string>

namespace nq {

// The embedding dimension a run starts from, and the least it measures with: a smaller -d is
// raised to it.
inline constexpr std::int32_t kLeastDimension = 2;
// Used when -r is absent: tolerance 0.2 times each course's scale value (commonly its standard
// deviation), the factor most studies use.
inline constexpr float kDefaultToleranceFactor = 0.2f;
inline constexpr std::int32_t kDefaultVerbosity = 1;

struct RunSettings {
    std::string inputName;   // -i: the time-course file
    std::string outputName;  // -o: the result file; empty means none is written
    // -s and -t are taken and kept as given until the run replaces both by the file's header,
    // which is what every later step reads.
    std::int32_t s = 0;
    std::int32_t t = 0;
    std::int32_t m = kLeastDimension;   // -d, the embedding dimension
    float r = kDefaultToleranceFactor;  // -r, the tolerance factor
    std::int32_t verbosity = kDefaultVerbosity;  // -v: accepted and kept; no output depends on it
};

}  // namespace nq
