#pragma once
// The timing workloads: what users run, in miniature or in full.

#include <cstdint>

#include "tests/series.hpp"

namespace nq::bench {

struct Workload {
    const char* name;
    const char* description;
    testing::Shape shape;
    std::int32_t s;  // courses in a whole run
    std::int32_t t;  // samples per course
    std::int32_t m;
    float r;
};

inline constexpr Workload kWorkloads[] = {
    {"A", "5000 x 600 AR(1), fMRI-like", testing::Shape::ar1, 5000, 600, 2, 0.2f},
    {"B", "500 x 4000 AR(1)", testing::Shape::ar1, 500, 4000, 2, 0.2f},
    {"C", "1 x 100000 white noise", testing::Shape::gaussian, 1, 100000, 2, 0.2f},
    {"D", "200 x 3000 integer inter-beat intervals", testing::Shape::integers, 200, 3000, 2, 0.2f},
    {"E", "200 x 3000 random walk", testing::Shape::randomWalk, 200, 3000, 2, 0.2f},
    {"F", "5000 x 600 AR(1), m = 3, r = 0.5", testing::Shape::ar1, 5000, 600, 3, 0.5f},
};

}  // namespace nq::bench
