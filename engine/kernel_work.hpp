#pragma once
// What MatchWorkspace holds behind its opaque pointer. Internal to the engine.

#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/grid.hpp"

namespace nq {

struct KernelWork {
    // ln(k + 1) for k = 0..t, computed with the same std::log the reference calls for every term,
    // each entry once per run and only when a course first needs it; null when the kernel does
    // without (the reference).
    std::unique_ptr<double[]> logOnePlus;
    std::int64_t logEntries = 0;  // entries computed so far
    GridWork grid;
};

// The logarithm table with entries 0..last computed; last must not pass the t it was obtained for.
inline const double* logOnePlusUpTo(KernelWork& work, std::int64_t last) {
    for (; work.logEntries <= last; ++work.logEntries) {
        work.logOnePlus[work.logEntries] = std::log(static_cast<double>(work.logEntries) + 1.0);
    }
    return work.logOnePlus.get();
}

}  // namespace nq
