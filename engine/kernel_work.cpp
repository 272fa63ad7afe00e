// The work memory of the kernels but the reference: the logarithm table beside their methods'
// arrays, behind MatchWorkspace's opaque pointer.

#include "engine/kernel_work.hpp"

#include <algorithm>
#include <cstddef>
#include <new>

namespace nq {

void KernelWorkDeleter::operator()(KernelWork* work) const { delete work; }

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
