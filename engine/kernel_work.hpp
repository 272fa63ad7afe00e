#pragma once
// What MatchWorkspace holds behind its opaque pointer. Internal to the engine.

#include <memory>

#include "engine/grid.hpp"

namespace nq {

struct KernelWork {
    // ln(k + 1) for k = 0..t, computed once with the same std::log the reference calls for every
    // term; null when the kernel does without (the reference).
    std::unique_ptr<double[]> logOnePlus;
    GridWork grid;
};

}  // namespace nq
