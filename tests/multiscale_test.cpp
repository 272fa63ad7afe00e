/*
 * Tests the averaging of time courses over windows of a given scale, the sample entropy measured
 * on the result, and the parsing of scale lists, scale file names and counts. Small hand-built
 * sets with known answers pin the averages to exact bits, while long generated noise is held to a
 * formula within its own statistical error. In that long test data runs from generated samples
 * through the averaging into the engine, with the original scale values carried along so that the
 * tolerance stays put. The text tests are tables of inputs and expected results, refusals
 * included.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <vector>

#include "datatool/courses/coarse_grain.hpp"
#include "datatool/courses/scale_list.hpp"
#include "engine/entropy.hpp"
#include "io/scale_values.hpp"
#include "synthetic/courses.hpp"
#include "tests/support/test_support.hpp"

namespace nq::data {
namespace {

using nq::test::bits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a set of s courses of t samples, laid out one course after another, and hands both
// allocations to the set. The request is for at least one float because malloc(0) may return null,
// which would look like a failed allocation for a set with no courses. Nothing checks that samples
// holds s * t values; a caller that passes fewer makes sampleBits read past the end.
TimeCourseSet courses(std::int32_t s, std::int32_t t, const std::vector<float>& samples, const std::vector<float>& scales) {
    TimeCourseSet set;
    set.s = s;
    set.t = t;
    set.samples.reset(static_cast<float*>(std::malloc(std::max<std::size_t>(samples.size(), 1) * sizeof(float))));
    set.scales.reset(static_cast<float*>(std::malloc(std::max<std::size_t>(scales.size(), 1) * sizeof(float))));
    std::copy(samples.begin(), samples.end(), set.samples.get());
    std::copy(scales.begin(), scales.end(), set.scales.get());
    return set;
}

// Comparing bits rather than floats lets a NaN equal itself and tells -0 from 0. One factor is
// widened first so that s * t cannot overflow 32 bits.
std::vector<std::uint32_t> sampleBits(const TimeCourseSet& set) {
    std::vector<std::uint32_t> out;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(set.s) * set.t; ++i) out.push_back(bits(set.samples[i]));
    return out;
}

std::vector<std::uint32_t> bitsOf(const std::vector<float>& values) {
    std::vector<std::uint32_t> out;
    for (float v : values) out.push_back(bits(v));
    return out;
}

TEST(CoarseGrain, MeansOfWholeWindowsInDoubleRoundedOnce) {
    // In single precision 16777216 + 1 + 1 stays 16777216; in double the mean is 5592406 exactly.
    // Of 7 samples at scale 3 the seventh is a partial window and is dropped.
    const auto set = courses(2, 7, {16777216, 1, 1, 0.1f, 0.2f, 0.3f, 99, 1, 2, 3, 4, 5, 6, 7}, {2.5f, 0.5f});
    TimeCourseSet coarse;
    ASSERT_TRUE(coarseGrain(set, 3, false, coarse));
    EXPECT_EQ(coarse.s, 2);
    EXPECT_EQ(coarse.t, 2);
    // Summed in the same order as the window and rounded to float only at the comparison, since
    // the expected bits depend on both.
    const double tenths = (static_cast<double>(0.1f) + static_cast<double>(0.2f) + static_cast<double>(0.3f)) / 3;
    EXPECT_EQ(sampleBits(coarse), bitsOf({5592406.0f, static_cast<float>(tenths), 2, 5}));
    EXPECT_NE((16777216.0f + 1.0f + 1.0f) / 3.0f, 5592406.0f);  // the first window tells the two apart
    EXPECT_EQ(bitsOf({coarse.scales[0], coarse.scales[1]}), bitsOf({2.5f, 0.5f})) << "scale values are kept";
}

// At scale 2 the windows give (1 + 2) / 2 = 1.5, (4 + 8) / 2 = 6 and (16 + 32) / 2 = 24. The scale
// value 7 is not the deviation of these samples, so a rescale that left it in place would show.
TEST(CoarseGrain, ScaleOneCopiesAndRescaleTakesTheStandardDeviation) {
    const std::vector<float> x = {1, 2, 4, 8, 16, 32};
    const auto set = courses(1, 6, x, {7});
    TimeCourseSet same;
    ASSERT_TRUE(coarseGrain(set, 1, false, same));
    EXPECT_EQ(sampleBits(same), bitsOf(x));
    TimeCourseSet rescaled;
    ASSERT_TRUE(coarseGrain(set, 2, true, rescaled));
    EXPECT_EQ(sampleBits(rescaled), bitsOf({1.5f, 6, 24}));
    const float y[] = {1.5f, 6, 24};
    EXPECT_EQ(bits(rescaled.scales[0]), bits(standardDeviation(y, 3, false)));
}

// The four windows are {1, NaN}, {3, 4}, {inf, 1} and {inf, -inf}; the last is NaN because
// opposite infinities have no sum.
TEST(CoarseGrain, NaNMakesItsWindowNaNAndInfinitiesAddAsIEEE) {
    const auto set = courses(1, 8, {1, kNaN, 3, 4, kInf, 1, kInf, -kInf}, {1});
    TimeCourseSet coarse;
    ASSERT_TRUE(coarseGrain(set, 2, true, coarse));
    ASSERT_EQ(coarse.t, 4);
    EXPECT_TRUE(std::isnan(coarse.samples[0]));
    EXPECT_EQ(coarse.samples[1], 3.5f);
    EXPECT_EQ(coarse.samples[2], kInf);
    EXPECT_TRUE(std::isnan(coarse.samples[3]));
    EXPECT_TRUE(std::isnan(coarse.scales[0])) << "the standard deviation of a course with a NaN is NaN";
}

// Both cases succeed with an empty result. The length is still t / scale rounded down: 5 / 2 = 2
// even with no courses, and 3 / 4 = 0.
TEST(CoarseGrain, NoCoursesAndCoursesShorterThanTheScale) {
    TimeCourseSet coarse;
    ASSERT_TRUE(coarseGrain(courses(0, 5, {}, {}), 2, false, coarse));
    EXPECT_EQ(coarse.s, 0);
    EXPECT_EQ(coarse.t, 2);
    ASSERT_TRUE(coarseGrain(courses(1, 3, {1, 2, 3}, {1}), 4, false, coarse));
    EXPECT_EQ(coarse.t, 0);
}

// Gaussian white noise has sample entropy -ln erf(0.1 sqrt(tau)) at scale tau when the
// tolerance stays 0.2 of the original standard deviation: the coarse-grained series has standard
// deviation 1/sqrt(tau), and the difference of two of its samples exceeds 0.2 with probability
// 1 - erf(0.2 sqrt(tau) / 2).
TEST(Multiscale, WhiteNoiseFollowsTheAnalyticCurve) {
    constexpr std::int32_t kCourses = 8;
    constexpr std::int32_t kLength = 20000;
    std::vector<float> samples;
    std::vector<float> scales;
    for (std::int32_t k = 0; k < kCourses; ++k) {
        nq::synthetic::SeriesGenerator g(1000 + static_cast<std::uint64_t>(k));
        std::vector<float> x;
        // Samples come in pairs, so the length must be even for x to stop at exactly kLength; an
        // odd one would overshoot and shift each later course in the joined array.
        while (x.size() < kLength) {
            // Box-Muller: two uniforms in (0, 1] to two independent standard normals.
            const double radius = std::sqrt(-2.0 * std::log(1.0 - g.uniform()));
            const double angle = 2.0 * std::numbers::pi * g.uniform();
            x.push_back(static_cast<float>(radius * std::cos(angle)));
            x.push_back(static_cast<float>(radius * std::sin(angle)));
        }
        scales.push_back(standardDeviation(x.data(), x.size(), false));
        samples.insert(samples.end(), x.begin(), x.end());
    }
    const auto set = courses(kCourses, kLength, samples, scales);
    for (const std::int32_t tau : {1, 2, 4, 8}) {
        TimeCourseSet coarse;
        // Without rescaling, coarse.scales keeps each original deviation. Rescaling would shrink
        // the tolerance along with the noise, and the curve would be flat over tau.
        ASSERT_TRUE(coarseGrain(set, tau, false, coarse));
        // Sized for this tau's length, 20000 / tau, and reused by all the courses, which share it.
        auto engine = nq::test::engineFor(coarse.t, 2, chooseMatchKernel());
        double sum = 0.0, squares = 0.0;
        for (std::int32_t k = 0; k < kCourses; ++k) {
            const double e = measureTimeCourse(coarse.samples.get() + static_cast<std::int64_t>(k) * coarse.t, coarse.t,
                                               2, 0.2f, coarse.scales[k], engine.counts, engine.workspace)
                                 .sampleEntropy;
            sum += e;
            squares += e * e;
        }
        const double mean = sum / kCourses;
        // The sample variance of the courses' entropies, with kCourses - 1 degrees of freedom,
        // divided by kCourses for the variance of their mean.
        const double standardError = std::sqrt((squares - sum * mean) / (kCourses - 1) / kCourses);
        // About 2.19 at tau 1, where erf(0.1) is 0.112, falling to about 1.17 at tau 8.
        const double expected = -std::log(std::erf(0.1 * std::sqrt(static_cast<double>(tau))));
        // A few hundredths at most for courses this long: the spread alone cannot pass a wrong curve.
        EXPECT_LT(standardError, 0.01) << "tau " << tau;
        EXPECT_NEAR(mean, expected, 4 * standardError) << "tau " << tau;
    }
}

// Scales keep the order they are written in, ranges include both ends, and leading zeros do not
// make a number octal.
TEST(ScaleList, ValidLists) {
    struct Case {
        const char* text;
        std::vector<std::int32_t> scales;
    };
    const Case cases[] = {
        {"1-4", {1, 2, 3, 4}},
        {"1,2,4,8", {1, 2, 4, 8}},
        {"8,1", {8, 1}},
        {"5", {5}},
        {"3-3,1", {3, 1}},
        {"007", {7}},
        {"2147483647", {2147483647}},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto scales = parseScaleList(c.text, problem);
        ASSERT_TRUE(scales) << c.text << ": " << problem;
        EXPECT_EQ(*scales, c.scales) << c.text;
    }
    std::string problem;
    // The largest list accepted; one scale more is among the refused lists.
    EXPECT_EQ(parseScaleList("1-10000", problem)->size(), 10000u);
}

TEST(ScaleList, RefusedLists) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"", "'' is not a scale"},
        {"0", "'0' is not a scale"},
        {"1,,2", "'' is not a scale"},
        {"1,", "'' is not a scale"},
        {"-3", "'-3' is not a scale"},
        {"1-", "'1-' is not a scale"},
        {"1-2-3", "'1-2-3' is not a scale"},
        {"+1", "'+1' is not a scale"},
        {" 1", "' 1' is not a scale"},
        {"x", "'x' is not a scale"},
        {"2147483648", "'2147483648' is not a scale"},
        {"4-2", "the range '4-2' runs downwards"},
        {"1,1", "scale 1 is named twice"},
        {"1-3,2", "scale 2 is named twice"},
        {"1-10001", "more than 10000 scales"},
        {"1-2147483647", "more than 10000 scales"},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(parseScaleList(c.text, problem)) << c.text;
        // rfind from position 0 can match only at the start, so this asks whether the message
        // begins with the expected text and lets it go on after that.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.text << ": " << problem;
    }
}

// The number is padded to the digits of the last argument: 20 gives s04, 100 gives s004. Reading
// takes the last "-s" followed by digits that end at a dot or the end of the name, so
// "p-s03.x-s.res" gives 3. Directories are ignored, and zero is no scale.
TEST(ScaleNames, WrittenAndRead) {
    EXPECT_EQ(scaleFileName("out/p", 4, 20), "out/p-s04.tc");
    EXPECT_EQ(scaleFileName("p", 4, 100), "p-s004.tc");
    EXPECT_EQ(scaleFileName("p", 100, 100), "p-s100.tc");
    struct Case {
        const char* name;
        std::optional<std::int32_t> scale;
    };
    const Case cases[] = {
        {"courses-s04.res", 4},
        {"courses-s4", 4},
        {"dir-s9/sub-01.rest-s12.m2.res", 12},
        {"p-s01-s02.res", 2},
        {"sub-s01.rest-s04.res", 4},
        {"p-s03.x-s.res", 3},
        {"courses.res", std::nullopt},
        {"s04.res", std::nullopt},
        {"p-s.res", std::nullopt},
        {"p-s04x.res", std::nullopt},
        {"p-sx4.res", std::nullopt},
        {"p-s0.res", std::nullopt},
        {"dir-s9/p.res", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(scaleFromName(c.name), c.scale) << c.name;
}

// The whole text must be digits, with no sign or space, and the value must fit a signed 32-bit
// integer. Padding sets a least width and never cuts a longer number.
TEST(Counts, OnlyWholePositiveNumbers) {
    EXPECT_EQ(parsePositiveCount("15"), 15);
    EXPECT_EQ(parsePositiveCount("2147483647"), 2147483647);
    for (const char* bad : {"", "0", "-1", "1.5", "1e3", " 2", "2 ", "2147483648", "99999999999", "0x10"}) {
        EXPECT_FALSE(parsePositiveCount(bad)) << bad;
    }
    EXPECT_EQ(zeroPadded(7, 4), "0007");
    EXPECT_EQ(zeroPadded(12345, 4), "12345");
}

}  // namespace
}  // namespace nq::data
