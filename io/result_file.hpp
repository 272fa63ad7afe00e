#pragma once
// The result file: s and m as little-endian int32 and r as float32, then the s sample
// entropies, then the s approximate entropies, little-endian float32: 12 + 8 * s bytes.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "io/report.hpp"

namespace nq {

struct EntropyResults {
    std::unique_ptr<float[]> sampleEntropy;       // s values in course order
    std::unique_ptr<float[]> approximateEntropy;  // s values in course order
};

// Obtains both arrays for s courses; false when the memory cannot be had.
bool obtainEntropyResults(std::int32_t s, EntropyResults& results);

// Writes the result file through writeOutput; false, reported, on failure.
bool writeResults(const std::string& name, std::int32_t s, std::int32_t m, float r, const EntropyResults& results);

// A result file as read back.
struct ResultFile {
    std::int32_t s = 0;
    std::int32_t m = 0;
    float r = 0.0f;
    EntropyResults results;
};

// Reads a result file; one that cannot be read, or whose size is not 12 + 8 * s, is reported in
// one line (on standard error, or into `failure` when given) and gives false.
bool loadResults(const std::string& name, ResultFile& file, FileFailure* failure = nullptr);

// The same from a stream already open, which reports as `name` and stays the caller's; `size` is
// its size in bytes when known beforehand (a regular file), absent for a pipe, which is then read
// to its end before its size is judged.
bool readResults(std::FILE* in, const std::string& name, std::optional<std::uint64_t> size, ResultFile& file,
                 FileFailure* failure = nullptr);

}  // namespace nq
