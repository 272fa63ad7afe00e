#pragma once
// What MatchWorkspace holds behind its opaque pointer. Internal to the engine.

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/bitset/bitset.hpp"
#include "engine/grid/grid.hpp"
#include "engine/tree/tree.hpp"

namespace nq {

// Work memory a run may hold beyond its samples, scale values and count arrays: 16 bytes per
// sample of the longest course and 48 MiB (of 64 MiB left for everything else).
inline std::int64_t mostWorkBytes(std::int32_t t) { return 16 * static_cast<std::int64_t>(t) + (std::int64_t{48} << 20); }

// The logarithm table holds up to this many entries (8 MiB).
inline constexpr std::int64_t kMostLogEntries = std::int64_t{1} << 20;

struct KernelWork {
    // ln(k + 1) for k = 0..logCapacity - 1, computed with the same std::log the reference calls
    // for every term, each entry once per run and only when a course first needs it; null when the
    // kernel does without (the reference) or the course is too long for it.
    std::unique_ptr<double[]> logOnePlus;
    std::int64_t logCapacity = 0;
    std::int64_t logEntries = 0;  // entries computed so far
    GridWork grid;                // empty when the kernel has no grid, or the grid would not fit
    TreeWork tree;
    BitsetWork bitset;  // empty but for the kernels that count short courses from bitsets
};

// The logarithm table with entries 0..last computed, or null when it cannot hold them all.
inline const double* logOnePlusUpTo(KernelWork& work, std::int64_t last) {
    if (last >= work.logCapacity) return nullptr;
    for (; work.logEntries <= last; ++work.logEntries) {
        work.logOnePlus[work.logEntries] = std::log(static_cast<double>(work.logEntries) + 1.0);
    }
    return work.logOnePlus.get();
}

// The grid's arrays for courses of up to t samples at dimension m, and their size in bytes.
bool obtainGridArrays(std::int32_t t, std::int32_t m, GridWork& grid);
std::int64_t gridArrayBytes(std::int32_t t, std::int32_t m);

// The logarithm table for courses of up to t samples, when it fits in kMostLogEntries.
bool obtainLogTable(std::int32_t t, KernelWork& work);

}  // namespace nq
