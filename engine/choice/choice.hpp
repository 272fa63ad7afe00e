#pragma once
// Which way of counting suits one course: visiting the pairs that can match on the grid,
// counting whole nodes of the tree, or both: the grid for the pairs of templates whose first two
// components are not NaN, the tree for every pair with a NaN there. Internal to the engine.

#include <cstdint>

#include "engine/tree/tree.hpp"

namespace nq {

enum class CountMethod { grid, tree, gridAndTree };

// Picks the method for the first n templates of x at tolerance tol (finite, >= 0). The grid's
// cost follows the pairs it must visit (every pair of a template with a NaN or infinite first or
// second component, and the near pairs of the others), estimated from a fixed sample of
// templates; where that is high, the tree is built in `tree` and a fixed sample of its queries
// is costed. Where the tree wins only through the templates with a NaN component (the near pairs
// of the others are few), both count. The choice never changes the counts, only the time, and
// the same course always gets the same choice. When the tree is chosen, alone or with the grid,
// it is built for this course: countWithTree follows.
// The templates' components are `delay` samples apart.
CountMethod chooseCountMethod(const float* x, std::int32_t n, std::int32_t m, float tol, TreeWork& tree,
                              const VectorPaths& paths, std::int32_t delay = 1);

// The estimate behind the choice, per template of the course: the pairs the grid would visit, and
// those among its bucketed templates alone; its samples taken on up to `threads` threads, with
// the same result.
struct GridPairs {
    double all;
    double near;
};
GridPairs gridPairsPerTemplate(const float* x, std::int32_t n, float tol, const VectorPaths& paths,
                               std::int32_t delay = 1, std::int32_t threads = 1);

// How many of the first n templates of x lie within near0 of q0 on component 0 and within near1
// of q1 on component 1 (x[j] and x[j + delay]), in double arithmetic; the AVX2 form takes 4
// templates at a time, with the same result.
std::int64_t nearNeighbours(const float* x, std::int32_t n, double q0, double q1, double near0, double near1,
                            std::int32_t delay = 1);
std::int64_t nearNeighboursAvx2(const float* x, std::int32_t n, double q0, double q1, double near0, double near1,
                                std::int32_t delay = 1);

}  // namespace nq
