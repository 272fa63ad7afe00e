#pragma once
// Which way of counting suits one course: visiting the pairs that can match on the grid, or
// counting whole nodes of the tree. Internal to the engine.

#include <cstdint>

namespace nq {

enum class CountMethod { grid, tree };

// Picks the method for the first n templates of x at tolerance tol from a fixed sample of
// templates: the grid's cost follows the pairs it must visit (every pair of a template with a
// NaN or infinite first or second component, and the near pairs of the others), the tree's
// does not. The choice never changes the counts, only the time; the same course always gets the
// same choice.
CountMethod chooseCountMethod(const float* x, std::int32_t n, std::int32_t m, float tol);

// The estimate behind the choice: pairs the grid would visit per template.
double gridPairsPerTemplate(const float* x, std::int32_t n, float tol);

}  // namespace nq
