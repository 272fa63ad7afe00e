#pragma once
// What MatchWorkspace holds behind its opaque pointer. Internal to the engine.

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/bitset/bitset.hpp"
#include "engine/course_threads.hpp"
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
    CourseThreadWork threads;  // the arrays of the threads that count one course together
};

// The logarithm table with entries 0..last computed, on up to `threads` threads (each entry is
// the same std::log whichever computes it), or null when it cannot hold them all.
inline const double* logOnePlusUpTo(KernelWork& work, std::int64_t last, std::int32_t threads = 1) {
    if (last >= work.logCapacity) return nullptr;
    const std::int64_t first = work.logEntries;
    if (last < first) return work.logOnePlus.get();
    // Only many entries are worth the threads' start.
    if (last + 1 - first < kFewestTemplatesForCourseThreads) threads = 1;
    SharedPieces pieces;
    pieces.count = threads > 1 ? kPiecesPerThread * threads : 1;
    runCourseThreads(threads, [&](std::int32_t) {
        std::int32_t piece;
        while (pieces.take(piece)) {
            const std::int64_t from = first + (last + 1 - first) * piece / pieces.count;
            const std::int64_t to = first + (last + 1 - first) * (piece + 1) / pieces.count;
            for (std::int64_t k = from; k < to; ++k) work.logOnePlus[k] = std::log(static_cast<double>(k) + 1.0);
        }
    });
    work.logEntries = last + 1;
    return work.logOnePlus.get();
}

// The grid's arrays for courses of up to t samples at dimension m, and their size in bytes.
bool obtainGridArrays(std::int32_t t, std::int32_t m, GridWork& grid);
std::int64_t gridArrayBytes(std::int32_t t, std::int32_t m);

// The logarithm table for courses of up to t samples, when it fits in kMostLogEntries.
bool obtainLogTable(std::int32_t t, KernelWork& work);

}  // namespace nq
