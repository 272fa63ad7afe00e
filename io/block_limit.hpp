#pragma once
// The largest block of memory a run obtains, and the one test against it.
//
// Every block of a run is a count of 4-byte elements (samples, scale values, counters, results)
// whose size in bytes must fit in 32 bits: a block of more than 2^32 - 1 bytes counts as memory
// that cannot be had, however much the machine could give. One limit for every build means that a
// file is accepted or refused alike on every machine and with every kernel. The time-course
// reader applies it to the file's two blocks before obtaining them; the run's other 4-byte blocks
// (s results, one course's counters) are no larger, so nothing after the reader tests it again.

#include <cstdint>

namespace nq {

inline constexpr std::uint64_t kLargestBlockBytes = UINT32_MAX;

// Whether `count` elements of `elementBytes` bytes each fit in one block.
constexpr bool fitsOneBlock(std::uint64_t count, std::uint64_t elementBytes) {
    return count <= kLargestBlockBytes / elementBytes;
}

}  // namespace nq
