#pragma once
// The time-course file: s and t as two little-endian int32, then s scale values, then s * t
// samples (course after course), all little-endian float32. Bytes after the samples are ignored.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "io/report.hpp"

namespace nq {

struct FreeBlock {
    void operator()(float* block) const { std::free(block); }
};
using FloatBlock = std::unique_ptr<float[], FreeBlock>;

struct TimeCourseSet {
    std::int32_t s = 0;  // number of time courses
    std::int32_t t = 0;  // samples per course
    FloatBlock scales;   // s values: the tolerance of course k is scales[k] * r
    FloatBlock samples;  // s * t values: course k starts at k * t
};

// Loads the named file. A file that cannot be opened or read, a header with a negative count,
// courses shorter than `minimumLength` (when s > 0), a file shorter than its header promises and
// memory that cannot be had are each reported in one line (on standard error, or into `failure`
// when given); the result is then false and `set` is empty. The size is checked before the blocks are obtained; input whose size
// is not known beforehand (a pipe) is read as it comes and refused the same way when short.
bool loadTimeCourses(const std::string& name, std::int32_t minimumLength, TimeCourseSet& set,
                     FileFailure* failure = nullptr);

// The bytes a time-course file of s courses of t samples holds, without trailing bytes. Exact
// in 64 bits for any two non-negative int32 counts.
std::uint64_t timeCourseFileBytes(std::int32_t s, std::int32_t t);

// The same from an open stream that reports as `name`; `size` is the stream's size in bytes when
// it is known beforehand (a regular file), and absent for a pipe. Leaves the stream open.
bool readTimeCourses(std::FILE* file, const std::string& name, std::optional<std::uint64_t> size,
                     std::int32_t minimumLength, TimeCourseSet& set, FileFailure* failure = nullptr);

// Writes a time-course file of s courses of t samples through writeOutput; false, reported (as
// loadTimeCourses reports), on failure.
bool writeTimeCourses(const std::string& name, std::int32_t s, std::int32_t t, const float* scales,
                      const float* samples, FileFailure* failure = nullptr);

}  // namespace nq
