#pragma once
// The time-course file: s and t as two little-endian int32, then s scale values, then s * t
// samples (course after course), all little-endian float32. Bytes after the samples are ignored.
//
// A file is read in two steps, so that its reader can judge the header before anything large is
// obtained: the header (openTimeCourses), then the body (readTimeCourseBody). Every refusal is
// reported in one line (on standard error, or into `failure` when given), and gives false.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "io/file_closer.hpp"
#include "io/output_file.hpp"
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

// A time-course file whose header has been read: both counts are non-negative.
struct TimeCourseInput {
    std::string name;                          // as reports name the file
    std::FILE* stream = nullptr;               // positioned after the header
    OwnedFile owned;              // the stream, when openTimeCourses opened it
    std::optional<std::uint64_t> size;         // bytes, when known beforehand (a regular file)
    std::int32_t s = 0;
    std::int32_t t = 0;
};

// Opens the named file and reads its header. A file that cannot be opened or read, a truncated
// header and a negative count are refused.
bool openTimeCourses(const std::string& name, TimeCourseInput& input, FileFailure* failure = nullptr);

// The same from a stream already open, which reports as `name` and stays the caller's; `size` is
// its size in bytes when known beforehand (a regular file), absent for a pipe.
bool readTimeCourseHeader(std::FILE* stream, const std::string& name, std::optional<std::uint64_t> size,
                          TimeCourseInput& input, FileFailure* failure = nullptr);

// Reads the scale values and samples that follow the header into `set`. A file shorter than its
// header promises and blocks beyond the block limit are refused before anything is obtained;
// input of unknown size (a pipe) is read as it comes into blocks that grow with it, and refused
// the same way when it ends early. On refusal `set` is empty.
bool readTimeCourseBody(TimeCourseInput& input, TimeCourseSet& set, FileFailure* failure = nullptr);

// The body read a block of whole courses at a time, for a caller that measures them in turn: it
// then holds one block, which stays in the cache while its courses are measured, instead of the
// whole file.
struct TimeCourseBlocks {
    std::int32_t s = 0;
    std::int32_t t = 0;
    FloatBlock scales;              // all s scale values
    FloatBlock samples;             // courses first .. first + held - 1, course after course
    std::int32_t first = 0;         // the first course the block holds
    std::int32_t held = 0;          // how many it holds
    std::int32_t perBlock = 0;      // how many a full block holds
    std::uint64_t capacity = 0;     // bytes obtained for `samples`
    std::uint64_t readBytes = 0;    // bytes of the file read so far, the header's included
};

// A block holds as many whole courses as fit in this many bytes, and at least one.
inline constexpr std::uint64_t kCourseBlockBytes = std::uint64_t{1} << 18;

// Reads the scale values that follow the header into `blocks`, which then holds no course yet.
// Refuses what readTimeCourseBody refuses, as it does, before anything is obtained; on refusal
// `blocks` is empty.
bool readTimeCourseScales(TimeCourseInput& input, TimeCourseBlocks& blocks,
                          std::uint64_t blockBytes = kCourseBlockBytes, FileFailure* failure = nullptr);

// Reads the courses that follow those `blocks` holds into it, in place of them (none once all s
// were read). Input of unknown size fills the first block as it comes, as readTimeCourseBody
// does, and an end that comes early is refused with its line; on refusal `blocks` is empty.
bool readNextCourses(TimeCourseInput& input, TimeCourseBlocks& blocks, FileFailure* failure = nullptr);

// Both steps, for callers that take any course length.
bool loadTimeCourses(const std::string& name, TimeCourseSet& set, FileFailure* failure = nullptr);

// The bytes a time-course file of s courses of t samples holds, without trailing bytes. Exact
// in 64 bits for any two non-negative int32 counts.
std::uint64_t timeCourseFileBytes(std::int32_t s, std::int32_t t);

// Whether a time-course file can hold s courses of t samples: both counts fit its int32 fields
// and both blocks the block limit.
bool timeCourseCountsFit(std::uint64_t s, std::uint64_t t);

// The one writer of the layout: the bytes of a time-course file of s courses of t samples, for
// writeOutput or writeOutputs. `putSamples` puts the s * t samples, course after course (a
// writer that never holds them all gathers them piece by piece); like every producer it may be
// run twice and must then put the same bytes.
ProduceOutput timeCourseBytes(std::int32_t s, std::int32_t t, const float* scales, ProduceOutput putSamples);
// The same with the samples in memory.
ProduceOutput timeCourseBytes(std::int32_t s, std::int32_t t, const float* scales, const float* samples);

// Writes a time-course file of s courses of t samples through writeOutput; false, reported (as
// the reader reports), on failure.
bool writeTimeCourses(const std::string& name, std::int32_t s, std::int32_t t, const float* scales,
                      const float* samples, FileFailure* failure = nullptr);

}  // namespace nq
