#pragma once
// Which way of counting suits one course: visiting the pairs that can match on the grid, or
// counting whole nodes of the tree. Internal to the engine.

#include <cstdint>

#include "engine/tree_count.hpp"

namespace nq {

enum class CountMethod { grid, tree };

// Picks the method for the first n templates of x at tolerance tol (finite, >= 0). The grid's
// cost follows the pairs it must visit (every pair of a template with a NaN or infinite first or
// second component, and the near pairs of the others), estimated from a fixed sample of
// templates; where that is high, the tree is built in `tree` and a fixed sample of its queries
// is costed. The choice never changes the counts, only the time, and the same course always gets
// the same choice. When the tree is chosen it is built for this course: countWithTree follows.
CountMethod chooseCountMethod(const float* x, std::int32_t n, std::int32_t m, float tol, TreeCountWorkspace& tree,
                              bool avx2);

// The estimate behind the choice: pairs the grid would visit per template.
double gridPairsPerTemplate(const float* x, std::int32_t n, float tol);

}  // namespace nq
