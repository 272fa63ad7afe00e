#pragma once
// The timing workloads: what users run, in miniature or in full.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synthetic/courses.hpp"

namespace nq::bench {

// Samples made NaN after the shape is drawn.
enum class Missing { none, everyOther, tenPercent };

struct Workload {
    const char* name;
    const char* description;
    synthetic::Shape shape;
    std::int32_t s;  // courses in a whole run
    std::int32_t t;  // samples per course
    std::int32_t m;
    float r;
    Missing missing = Missing::none;
    float scale = -1.0f;  // every course's scale value, or below 0: its standard deviation
    // The workload of the same length without the difficulty, timed beside it; null for none.
    const char* base = nullptr;
};

inline constexpr Workload kWorkloads[] = {
    {"A", "5000 x 600 AR(1), fMRI-like", synthetic::Shape::ar1, 5000, 600, 2, 0.2f},
    {"B", "500 x 4000 AR(1)", synthetic::Shape::ar1, 500, 4000, 2, 0.2f},
    {"C", "1 x 100000 white noise", synthetic::Shape::gaussian, 1, 100000, 2, 0.2f},
    {"D", "200 x 3000 integer inter-beat intervals", synthetic::Shape::integers, 200, 3000, 2, 0.2f},
    {"E", "200 x 3000 random walk", synthetic::Shape::randomWalk, 200, 3000, 2, 0.2f},
    {"F", "5000 x 600 AR(1), m = 3, r = 0.5", synthetic::Shape::ar1, 5000, 600, 3, 0.5f},
    {"J", "10000 x 200 AR(1)", synthetic::Shape::ar1, 10000, 200, 2, 0.2f},
    {"G0", "1 x 200000 constant, scale 0 (tol 0)", synthetic::Shape::constant, 1, 200000, 2, 0.2f, Missing::none,
     0.0f, "N200k"},
    {"G1", "1 x 200000 constant, scale 1", synthetic::Shape::constant, 1, 200000, 2, 0.2f, Missing::none, 1.0f,
     "N200k"},
    {"H2", "1 x 200000 white noise, every other sample NaN", synthetic::Shape::gaussian, 1, 200000, 2, 0.2f,
     Missing::everyOther, -1.0f, "N200k"},
    {"H10", "1 x 200000 white noise, 10 % NaN at random", synthetic::Shape::gaussian, 1, 200000, 2, 0.2f,
     Missing::tenPercent, -1.0f, "N200k"},
    {"I", "1 x 1000000 random walk", synthetic::Shape::randomWalk, 1, 1000000, 2, 0.2f, Missing::none, -1.0f, "N1M"},
    // The bases of G, H and I.
    {"N200k", "1 x 200000 white noise", synthetic::Shape::gaussian, 1, 200000, 2, 0.2f},
    {"N1M", "1 x 1000000 white noise", synthetic::Shape::gaussian, 1, 1000000, 2, 0.2f},
};

// Course k of workload w (from 0), and its scale value: the population standard deviation of its
// samples that are not NaN, unless the workload fixes it.
struct WorkloadCourse {
    std::vector<float> x;
    float scale;
};

inline WorkloadCourse workloadCourse(const Workload& w, std::int32_t k) {
    WorkloadCourse c{synthetic::makeSeries(w.shape, w.t, static_cast<std::uint64_t>(k) + 1), w.scale};
    synthetic::SeriesGenerator g(static_cast<std::uint64_t>(k) + 1000);
    for (std::size_t i = 0; i < c.x.size(); ++i) {
        const bool missing = (w.missing == Missing::everyOther && i % 2 == 0) ||
                             (w.missing == Missing::tenPercent && g.next() % 10 == 0);
        if (missing) c.x[i] = std::numeric_limits<float>::quiet_NaN();
    }
    if (c.scale < 0.0f) {
        std::vector<float> present;
        for (float v : c.x) {
            if (!std::isnan(v)) present.push_back(v);
        }
        c.scale = synthetic::standardDeviation(present);
    }
    return c;
}

}  // namespace nq::bench
