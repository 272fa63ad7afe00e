#pragma once
// The scale values that time-course files are written with, computed the same way by every
// writer (the data tool and the Python module), so that the same samples get the same bits.

#include <cstddef>
#include <cstdint>

namespace nq {

// Population (n) or, with `sample`, sample (n - 1) standard deviation of x[0..n-1], summed in
// double from the single-precision samples in ascending order and rounded once. With
// `finiteOnly` NaN and infinite samples are left out and n counts the finite ones.
float standardDeviation(const float* x, std::size_t n, bool sample, bool finiteOnly = false);

// The same over a course given in pieces, for writers that never hold a whole course: every
// piece in order to addToMean, then every piece again in order to addToSquares.
struct DeviationSums {
    bool finiteOnly = false;
    double sum = 0.0;
    double squares = 0.0;
    std::uint64_t used = 0;
    void addToMean(const float* x, std::size_t n);
    void addToSquares(const float* x, std::size_t n);
    float deviation(bool sample) const;
};

}  // namespace nq
