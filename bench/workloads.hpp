#pragma once
// The timing workloads: what users run, in miniature or in full.

#include <cstdint>

#include "synthetic/courses.hpp"

namespace nq::bench {

struct Workload {
    const char* name;
    const char* description;
    synthetic::Shape shape;
    std::int32_t s;  // courses in a whole run
    std::int32_t t;  // samples per course
    std::int32_t m;
    float r;
};

inline constexpr Workload kWorkloads[] = {
    {"A", "5000 x 600 AR(1), fMRI-like", synthetic::Shape::ar1, 5000, 600, 2, 0.2f},
    {"B", "500 x 4000 AR(1)", synthetic::Shape::ar1, 500, 4000, 2, 0.2f},
    {"C", "1 x 100000 white noise", synthetic::Shape::gaussian, 1, 100000, 2, 0.2f},
    {"D", "200 x 3000 integer inter-beat intervals", synthetic::Shape::integers, 200, 3000, 2, 0.2f},
    {"E", "200 x 3000 random walk", synthetic::Shape::randomWalk, 200, 3000, 2, 0.2f},
    {"F", "5000 x 600 AR(1), m = 3, r = 0.5", synthetic::Shape::ar1, 5000, 600, 3, 0.5f},
};

}  // namespace nq::bench
