// The work memory of the kernels but the reference: the logarithm table beside their methods'
// arrays, behind MatchWorkspace's opaque pointer.

#include "engine/kernel_work.hpp"

#include <algorithm>
#include <cstddef>
#include <new>

namespace nq {

void KernelWorkDeleter::operator()(KernelWork* work) const { delete work; }

void obtainCourseThreadWork(std::int32_t t, std::int32_t m, std::int32_t threads, CourseThreadWork& work) {
    work = CourseThreadWork{};
    threads = std::clamp(threads, 1, kMostCourseThreads);
    // The grid's per-position length: room for its columns, and for the tree's credits (8 past
    // the last template).
    const std::int64_t stride = gridSizes(t, m).padded;
    const auto pieces = static_cast<std::size_t>(kPiecesPerThread * threads + 1);
    work.tallies.reset(new (std::nothrow) std::unique_ptr<std::int32_t[]>[static_cast<std::size_t>(threads - 1)]);
    work.pieceStart.reset(new (std::nothrow) std::int32_t[pieces]);
    if (!work.tallies || !work.pieceStart) {
        work = CourseThreadWork{};
        return;
    }
    work.stride = stride;
    // Left uninitialised: each thread zeroes the part a course uses before it adds into it.
    for (; work.threads < threads; ++work.threads) {
        auto& block = work.tallies[static_cast<std::size_t>(work.threads - 1)];
        block.reset(new (std::nothrow) std::int32_t[static_cast<std::size_t>(4 * stride)]);
        if (!block) break;
    }
}

bool obtainLogTable(std::int32_t t, KernelWork& work) {
    const std::int64_t entries = static_cast<std::int64_t>(std::max(t, 0)) + 1;
    // Longer courses take the logarithms one by one: the table would outgrow the work memory.
    if (entries > kMostLogEntries) return true;
    // Left uninitialised: each entry is computed when a course first needs it (logOnePlusUpTo).
    work.logOnePlus.reset(new (std::nothrow) double[static_cast<std::size_t>(entries)]);
    if (!work.logOnePlus) return false;
    work.logCapacity = entries;
    return true;
}

}  // namespace nq
