#pragma once
// The result file: s and m as little-endian int32 and r as float32, then the s sample
// entropies, then the s approximate entropies, little-endian float32: 12 + 8 * s bytes.

#include <cstdint>
#include <memory>
#include <string>

namespace nq {

struct EntropyResults {
    std::unique_ptr<float[]> sampleEntropy;       // s values in course order
    std::unique_ptr<float[]> approximateEntropy;  // s values in course order
};

// Obtains both arrays for s courses; false when the memory cannot be had.
bool obtainEntropyResults(std::int32_t s, EntropyResults& results);

// Writes the result file. A regular file (or a new name) is written to a temporary file in the
// same folder and renamed into place only once every byte is written and closed, so a failure
// never leaves a partial result nor damages an older one; a device or pipe is written directly.
// Any failure is reported on standard error with the name and the cause, and gives false.
bool writeResults(const std::string& name, std::int32_t s, std::int32_t m, float r, const EntropyResults& results);

}  // namespace nq
