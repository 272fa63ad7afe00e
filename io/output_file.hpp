#pragma once
// Writing an output file whole or not at all, in the little-endian 4-byte fields of both formats.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "io/report.hpp"

namespace nq {

// Writes `name` through `write`, which puts every byte on the open stream and returns false when
// a write fails. A regular file (or a new name) is written to a temporary file in the same
// folder and renamed into place only once every byte is written and closed, so a failure never
// leaves a partial file nor damages an older one; writing through a symbolic link replaces its
// target. A device or pipe is written directly. Any failure is reported with the name and the
// cause (on standard error, or into `failure` when given), and gives false.
bool writeWholeFile(const std::string& name, const std::function<bool(std::FILE*)>& write,
                    FileFailure* failure = nullptr);

bool writeLittleEndian32(std::FILE* file, std::uint32_t value);
bool writeLittleEndianFloats(std::FILE* file, const float* values, std::int64_t count);

}  // namespace nq
