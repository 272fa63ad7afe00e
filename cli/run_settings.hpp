#pragma once
// The values of one run, as the command line gives them.

#include <cstdint>
#include <string>

namespace nq {

// Used when -r is absent: tolerance 0.2 times each course's scale value (commonly its standard
// deviation), the factor most studies use.
inline constexpr float kDefaultToleranceFactor = 0.2f;

struct RunSettings {
    std::string inputName;   // -i: the time-course file
    std::string outputName;  // -o: the result file; empty means none is written
    std::int32_t s = 0;      // -s, replaced by the time-course file's header
    std::int32_t t = 0;      // -t, replaced by the time-course file's header
    std::int32_t m = 2;      // -d, the embedding dimension; raised to 2 if below
    float r = kDefaultToleranceFactor;  // -r, the tolerance factor
    std::int32_t verbosity = 1;         // -v: accepted and kept; no output depends on it
};

}  // namespace nq
