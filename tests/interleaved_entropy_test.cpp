/*
 * Checks that finishing several courses at once gives, bit for bit, what each gives alone. The
 * first test makes up match counts from a fixed seed, so it covers the entropy arithmetic without
 * running a kernel: the joint call is compared with the single-course call, and that one with and
 * without a table of logarithms. The second test counts real matches with each kernel under test,
 * keeps the counts and sums per course, finishes them in one call and compares both entropies with
 * a separate measurement of each course.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/template_matching.hpp"
#include "tests/support/kernel_param.hpp"
#include "tests/support/test_support.hpp"

namespace nq {
namespace {

using test::bits;
using test::countsFor;
using test::engineFor;
using EveryKernel = test::KernelTest<>;

// How a case's counts are drawn.
enum class Counts { random, zero, full, fewAndMany };

// The number of courses is the size of t, and their order matters: it decides which place in a
// group runs out of samples first.
struct Batch {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    std::vector<std::int32_t> t;  // one entry per course
    std::int32_t m;
    std::int32_t delay;
    Counts counts;
};

// Courses of different lengths (the shortest first, last or in the middle, so every course's
// tail past the shared part is taken), every grouping of 4, 2 and 1, m and delay beyond 1.
const Batch kBatches[] = {
    {"one", {40}, 2, 1, Counts::random},
    {"twoEqual", {50, 50}, 2, 1, Counts::random},
    {"three", {31, 57, 44}, 3, 1, Counts::random},
    {"fourShortestFirst", {12, 80, 65, 33}, 2, 1, Counts::random},
    {"fourShortestLast", {90, 71, 64, 9}, 3, 2, Counts::random},
    {"fiveDelay3", {70, 40, 100, 55, 61}, 2, 3, Counts::random},
    {"sevenM5", {60, 61, 62, 63, 64, 65, 66}, 5, 1, Counts::fewAndMany},
    {"nineOfLengthM", {2, 3, 4, 2, 8, 2, 5, 6, 2}, 2, 1, Counts::random},
    {"noMatches", {30, 45, 12, 77}, 2, 1, Counts::zero},
    {"everyMatch", {30, 45, 12, 77, 51}, 3, 2, Counts::full},
};

class Interleaved : public testing::TestWithParam<Batch> {};

TEST_P(Interleaved, GivesEachCourseTheBitsOfTheCourseAlone) {
    const Batch& b = GetParam();
    const auto courses = static_cast<std::int32_t>(b.t.size());
    // The seed depends only on the batch, so a failing case draws the same numbers when run again.
    std::mt19937 random(static_cast<std::uint32_t>(b.t[0] * 7919 + b.m));
    std::vector<MatchCounts> counts;
    std::int32_t longest = 0;
    for (std::int32_t t : b.t) {
        longest = std::max(longest, t);
        counts.push_back(countsFor(t));
        // Counts never pass the other length-m templates: n + delay - 1.
        const std::int32_t most = t - b.m * b.delay + b.delay - 1;
        // The distribution needs an upper bound no lower than its lower one. A course of 2 samples
        // with m = 2 and delay 1 gives most = 2 - 2 + 1 - 1 = 0, so just 0 can be drawn.
        std::uniform_int_distribution<std::int32_t> any(0, std::max(most, 0));
        for (std::int32_t q = 0; q < t; ++q) {
            std::int32_t c = 0;
            switch (b.counts) {
                case Counts::random: c = any(random); break;
                case Counts::zero: c = 0; break;
                case Counts::full: c = most; break;
                // About a third of the templates match all others and the rest match 0 to 2, so
                // tiny and large counts mix within a course; for t = 60 and m = 5 the large count
                // is 55.
                case Counts::fewAndMany: c = random() % 3 == 0 ? most : static_cast<std::int32_t>(random() % 3); break;
            }
            counts.back().countM[q] = c;
            // A match at length m + 1 is also one at length m, so this count equals c or is one
            // less, and stays at 0 when c is 0.
            counts.back().countM1[q] = std::max(c - static_cast<std::int32_t>(random() % 2), 0);
        }
    }
    // Entry k holds log(k + 1). Counts stay below their course's length, so a table sized by the
    // longest course serves the whole batch.
    std::vector<double> logOnePlus(static_cast<std::size_t>(longest) + 1);
    for (std::size_t k = 0; k < logOnePlus.size(); ++k) logOnePlus[k] = std::log(static_cast<double>(k) + 1.0);

    std::vector<float> together(b.t.size());
    approximateEntropies(counts.data(), b.t.data(), courses, b.m, logOnePlus.data(), together.data(), b.delay);
    for (std::int32_t c = 0; c < courses; ++c) {
        const float alone = approximateEntropy(counts[c], b.t[c], b.m, logOnePlus.data(), b.delay);
        const float noTable = approximateEntropy(counts[c], b.t[c], b.m, nullptr, b.delay);
        // Comparing bits rather than values lets equal NaNs pass and tells 0 from -0.
        EXPECT_EQ(bits(together[c]), bits(alone)) << "course " << c << ": " << together[c] << ", alone " << alone;
        EXPECT_EQ(bits(alone), bits(noTable)) << "course " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, Interleaved, testing::ValuesIn(kBatches),
                         [](const testing::TestParamInfo<Batch>& info) { return std::string(info.param.name); });

// The run's path: courses counted one by one into their own counters, then finished together,
// give what each course measured alone gives, NaN samples and a NaN tolerance among them.
TEST_P(EveryKernel, FinishingCoursesTogetherGivesTheBitsOfEachAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::int32_t m = 2;
    const std::int32_t lengths[] = {300, 120, 300, 7, 250, 300};
    const float scales[] = {1.0f, 0.5f, nan, 1.0f, 2.0f, 1.0f};
    const auto courses = static_cast<std::int32_t>(std::size(lengths));
    std::mt19937 random(21);
    std::normal_distribution<float> sample(0.0f, 1.0f);
    std::vector<std::vector<float>> x;
    for (std::int32_t t : lengths) {
        x.emplace_back(static_cast<std::size_t>(t));
        for (float& v : x.back()) v = sample(random);
    }
    // Set after all draws, so no other sample changes. Course 4 has a finite scale, which keeps
    // this case apart from the NaN tolerance of course 2.
    x[4][17] = nan;

    // Both engines are sized for the longest course, 300 samples, and reused for the shorter ones.
    auto alone = engineFor(300, m, kernel());
    std::vector<MatchCounts> counts;
    std::vector<float> sumM;
    auto shared = engineFor(300, m, kernel());
    for (std::int32_t c = 0; c < courses; ++c) {
        counts.push_back(countsFor(lengths[c]));
        // The workspace is reused by the next course, so what finishing needs later is kept per
        // course: the counters and the returned sum. The tolerance is passed as the product scale
        // * 0.2f, while measureTimeCourse below takes the two factors separately.
        sumM.push_back(countTemplateMatches(x[c].data(), lengths[c], m, scales[c] * 0.2f, counts[c], shared.workspace));
    }
    std::vector<CourseEntropy> together(static_cast<std::size_t>(courses));
    finishTimeCourses(sumM.data(), counts.data(), lengths, courses, m, shared.workspace, together.data());
    for (std::int32_t c = 0; c < courses; ++c) {
        const CourseEntropy e =
            measureTimeCourse(x[c].data(), lengths[c], m, 0.2f, scales[c], alone.counts, alone.workspace);
        EXPECT_EQ(bits(together[c].sampleEntropy), bits(e.sampleEntropy)) << "course " << c;
        EXPECT_EQ(bits(together[c].approximateEntropy), bits(e.approximateEntropy)) << "course " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryKernel, ::testing::ValuesIn(test::everyKernel()), test::kernelTestName);

}  // namespace
}  // namespace nq
