#pragma once
// Synthetic time courses for the tests, the benchmarks and the fixture generator: the same
// values on every machine and build, since they use only integer arithmetic and IEEE additions
// and multiplications (no libm). The golden results depend on them: never change a value.

#include <cmath>
#include <cstdint>
#include <vector>

namespace nq::synthetic {

enum class Shape { gaussian, ar1, randomWalk, integers, constantStretches, constant };

class SeriesGenerator {
public:
    explicit SeriesGenerator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 32);
    }
    double uniform() { return (next() >> 8) * (1.0 / 16777216.0); }
    // Sum of four uniforms: bell-shaped, mean 0, variance 1/3.
    double bell() { return uniform() + uniform() + uniform() + uniform() - 2.0; }

private:
    std::uint64_t state_;
};

inline std::vector<float> makeSeries(Shape shape, std::int32_t length, std::uint64_t seed) {
    SeriesGenerator g(seed);
    std::vector<float> x(static_cast<std::size_t>(length));
    double level = 0.0;
    for (auto& v : x) {
        switch (shape) {
            case Shape::gaussian: level = g.bell(); break;
            case Shape::ar1: level = 0.6 * level + g.bell(); break;
            case Shape::randomWalk: level += g.bell(); break;
            case Shape::integers: level = 800.0 + static_cast<double>(g.next() % 41) - 20.0; break;
            case Shape::constantStretches:
                if (g.next() % 8 == 0) level = static_cast<double>(g.next() % 5);
                break;
            case Shape::constant: level = 1.0; break;
        }
        v = static_cast<float>(level);
    }
    return x;
}

// Population standard deviation in double, rounded once: the usual scale value.
inline float standardDeviation(const std::vector<float>& x) {
    double mean = 0.0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double sum = 0.0;
    for (float v : x) sum += (v - mean) * (v - mean);
    return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size())));
}

}  // namespace nq::synthetic
