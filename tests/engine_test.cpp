/*
 * Pins the entropy engine to worked numbers, comparing results by bit pattern and per-template
 * match counts exactly. The pair scan and the summing are checked alone first; the parameterised
 * tests then send the same small courses through each kernel in the test table. A course goes with
 * counts and a workspace from engineFor into countTemplateMatches or measureTimeCourse, which
 * leave the counts behind for inspection. Helpers and closed forms near the end feed the
 * degenerate cases, where the expected result is often NaN, infinity or zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/template_matching.hpp"
#include "tests/support/kernel_param.hpp"
#include "tests/support/test_support.hpp"

namespace nq {
namespace {

using test::bits;
using test::countsFor;
using test::engineFor;
using test::firstCounts;
using test::kDefaultNaN;
using EveryKernel = test::KernelTest<>;

// With m = 2 and tolerance 1 this gives ten templates that can be extended to length 3, and an
// eleventh, (4, 3), of length 2 only.
const std::vector<float> kTies = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3};
// The values span 0.4, so under the tolerance of 0.5 used below every pair matches.
const std::vector<float> kRoundings = {0.0f, 0.3f, 0.1f, 0.4f, 0.2f};

// Takes the logarithm in double and rounds it once to float, so noMatchApEn subtracts two values
// that are already rounded.
float singleLog(double v) { return static_cast<float>(std::log(v)); }

TEST(PairScan, WorkedExampleWithTiesGivesTheDocumentedCounts) {
    MatchCounts counts = countsFor(12);
    referencePairScan(kTies.data(), 10, 2, 1.0f, counts.countM.get(), counts.countM1.get());
    // Template 1, (1, 2), matches 0, 2, 4, 6, 7 and 8, giving 6. At length 3 it loses template 4,
    // since (1, 2, 3) and (2, 1, 0) differ by 3 in the last component, giving 5.
    EXPECT_EQ(firstCounts(counts.countM.get(), 12), (std::vector<std::int32_t>{4, 6, 5, 3, 4, 3, 4, 6, 5, 2, 0, 0}));
    EXPECT_EQ(firstCounts(counts.countM1.get(), 12), (std::vector<std::int32_t>{4, 5, 4, 2, 2, 3, 4, 5, 3, 2, 0, 0}));

    EXPECT_EQ(sumCounts(counts.countM.get(), 10), 42.0f);
    EXPECT_EQ(sumCounts(counts.countM1.get(), 10), 34.0f);
    // Adds the length-2 template at index 10 to the existing counts, so it must follow the pair
    // scan. (4, 3) matches templates 3 and 9: their counts rise from 3 to 4 and from 2 to 3, and
    // entry 10 becomes 2.
    matchLastTemplate(kTies.data(), 10, 2, 1.0f, counts.countM.get());
    EXPECT_EQ(firstCounts(counts.countM.get(), 11), (std::vector<std::int32_t>{4, 6, 5, 4, 4, 3, 4, 6, 5, 3, 2}));
}

TEST_P(EveryKernel, GivesTheWorkedExampleCounts) {
    auto [counts, workspace] = engineFor(12, 2, kernel());
    // The returned total leaves out the last template's pairs: it is 42, although the first ten
    // entries of countM add up to 44 afterwards.
    EXPECT_EQ(countTemplateMatches(kTies.data(), 12, 2, 1.0f, counts, workspace), 42.0f);
    EXPECT_EQ(firstCounts(counts.countM.get(), 12), (std::vector<std::int32_t>{4, 6, 5, 4, 4, 3, 4, 6, 5, 3, 2, 0}));
    EXPECT_EQ(firstCounts(counts.countM1.get(), 12), (std::vector<std::int32_t>{4, 5, 4, 2, 2, 3, 4, 5, 3, 2, 0, 0}));
}

TEST(SumCounts, AddsInSinglePrecisionOnceTheTotalPassesTwoToThe24) {
    // Each +1 after 2^24 rounds back down in single precision; the exact total would round up.
    const std::int32_t pastExact[] = {1 << 24, 1, 1, 1};
    EXPECT_EQ(bits(sumCounts(pastExact, 4)), bits(16777216.0f));
    // The partial sums reach 16777215, then 2^24. Adding 3 gives 16777219, halfway between two
    // floats, and ties-to-even picks 16777220.
    const std::int32_t large[] = {9000000, 7777215, 1, 3};
    float chain = 0.0f;
    for (std::int32_t c : large) chain += static_cast<float>(c);
    EXPECT_EQ(bits(sumCounts(large, 4)), bits(chain));
    // Every partial sum is exactly representable here, and the total lands on 2^24 itself.
    const std::int32_t exact[] = {1 << 23, (1 << 23) - 1, 1};
    EXPECT_EQ(bits(sumCounts(exact, 3)), bits(16777216.0f));
}

TEST_P(EveryKernel, ComesOutToTheBitOnTheWorkedExamples) {
    auto [counts, workspace] = engineFor(12, 2, kernel());
    const CourseEntropy ties = measureTimeCourse(kTies.data(), 12, 2, 1.0f, 1.0f, counts, workspace);
    // This is ln(42 / 34), from the two totals over the first ten templates.
    EXPECT_EQ(bits(ties.sampleEntropy), bits(0.211309075f));
    EXPECT_EQ(bits(ties.approximateEntropy), bits(0.0734177232f));

    const CourseEntropy roundings = measureTimeCourse(kRoundings.data(), 5, 2, 0.5f, 1.0f, counts, workspace);
    EXPECT_EQ(bits(roundings.sampleEntropy), bits(0.0f));
    // All templates match at both lengths, so the exact value is 0; what remains is rounding,
    // which a kernel has to reproduce bit for bit.
    EXPECT_EQ(bits(roundings.approximateEntropy), bits(3.80930842e-09f));
    EXPECT_EQ(firstCounts(counts.countM.get(), 4), (std::vector<std::int32_t>{3, 3, 3, 3}));
    EXPECT_EQ(firstCounts(counts.countM1.get(), 3), (std::vector<std::int32_t>{2, 2, 2}));
}

TEST_P(EveryKernel, ResetsTheCountsForEveryCourse) {
    auto shared = engineFor(12, 2, kernel());
    auto fresh = engineFor(12, 2, kernel());
    const CourseEntropy first = measureTimeCourse(kTies.data(), 12, 2, 1.0f, 1.0f, shared.counts, shared.workspace);
    // A shorter course with other counts runs in between, so leftovers in the shared arrays would
    // show up in the third measurement.
    measureTimeCourse(kRoundings.data(), 5, 2, 0.5f, 1.0f, shared.counts, shared.workspace);
    const CourseEntropy again = measureTimeCourse(kTies.data(), 12, 2, 1.0f, 1.0f, shared.counts, shared.workspace);
    const CourseEntropy alone = measureTimeCourse(kTies.data(), 12, 2, 1.0f, 1.0f, fresh.counts, fresh.workspace);
    EXPECT_EQ(bits(again.sampleEntropy), bits(first.sampleEntropy));
    EXPECT_EQ(bits(again.approximateEntropy), bits(alone.approximateEntropy));
}

TEST_P(EveryKernel, CountsADistanceEqualToTheToleranceAsAMatch) {
    // Every neighbouring pair of templates differs by exactly 1 in each component.
    const std::vector<float> x = {0, 1, 2, 3, 4, 5};
    auto [counts, workspace] = engineFor(6, 2, kernel());
    countTemplateMatches(x.data(), 6, 2, 1.0f, counts, workspace);
    EXPECT_EQ(firstCounts(counts.countM.get(), 5), (std::vector<std::int32_t>{1, 2, 2, 2, 1}));
    EXPECT_EQ(firstCounts(counts.countM1.get(), 4), (std::vector<std::int32_t>{1, 2, 2, 1}));
    // The largest float below 1 is just under every neighbour's distance, so no pair may match.
    countTemplateMatches(x.data(), 6, 2, std::nextafter(1.0f, 0.0f), counts, workspace);
    EXPECT_EQ(firstCounts(counts.countM.get(), 5), (std::vector<std::int32_t>{0, 0, 0, 0, 0}));
}

TEST_P(EveryKernel, LeavesANaNDifferenceOutOfTheDistance) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Templates (0, NaN) and (0.1, NaN) are 0.1 apart: only the numbers decide; a pair whose
    // every difference is NaN has distance 0.
    const std::vector<float> x = {0.0f, nan, 0.1f, nan, 5.0f};
    auto [counts, workspace] = engineFor(5, 2, kernel());
    // The three pairs among templates 0, 1 and 2 all match and count from both sides, giving 6.
    // Template 3, (NaN, 5), also matches 0 and 2, but shows only in countM.
    EXPECT_EQ(countTemplateMatches(x.data(), 5, 2, 0.2f, counts, workspace), 6.0f);
    EXPECT_EQ(firstCounts(counts.countM.get(), 4), (std::vector<std::int32_t>{3, 2, 3, 2}));
    EXPECT_EQ(firstCounts(counts.countM1.get(), 3), (std::vector<std::int32_t>{1, 2, 1}));
}

INSTANTIATE_TEST_SUITE_P(Table, EveryKernel, ::testing::ValuesIn(test::everyKernel()), test::kernelTestName);

struct DegenerateCase {
    const char* name;
    std::vector<float> x;
    std::int32_t m;
    float r;
    float scale;
    // Held as bits because a NaN never compares equal to itself; this also pins the NaN's sign and
    // payload.
    std::uint32_t sampleEntropy;
    std::optional<std::uint32_t> approximateEntropy;  // where it has a closed form
};

// Cycles through the pattern up to the given length: {1, 2} at length 5 gives 1, 2, 1, 2, 1. The
// pattern must not be empty, as its size is the divisor.
std::vector<float> repeat(std::vector<float> pattern, std::size_t length) {
    std::vector<float> x;
    while (x.size() < length) x.push_back(pattern[x.size() % pattern.size()]);
    return x;
}

// Multiplies instead of accumulating, so rounding errors do not build up along the course. With
// step 1 neighbours lie 1 apart, well outside a tolerance of 0.2.
std::vector<float> spread(std::size_t length, float step) {
    std::vector<float> x;
    for (std::size_t i = 0; i < length; ++i) x.push_back(static_cast<float>(i) * step);
    return x;
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages.
void PrintTo(const DegenerateCase& c, std::ostream* out) { *out << c.name; }

class Degenerate : public test::KernelTest<std::tuple<DegenerateCase, const MatchKernel*>> {};

TEST_P(Degenerate, GivesTheIeeeValue) {
    const DegenerateCase& c = std::get<0>(GetParam());
    const auto t = static_cast<std::int32_t>(c.x.size());
    auto [counts, workspace] = engineFor(t, c.m, kernel());
    const CourseEntropy e = measureTimeCourse(c.x.data(), t, c.m, c.r, c.scale, counts, workspace);
    EXPECT_EQ(bits(e.sampleEntropy), c.sampleEntropy) << e.sampleEntropy;
    if (c.approximateEntropy) {
        EXPECT_EQ(bits(e.approximateEntropy), *c.approximateEntropy) << e.approximateEntropy;
    }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// With no match at all: single(ln n) - single(ln(n + 1)).
float noMatchApEn(int n) { return singleLog(n) - singleLog(n + 1.0); }

// Combine runs each case on each kernel. In MatchesOnlyAtLengthM the template (0, 0) occurs three
// times, followed by 1, 2 and 3: six matches at length 2 and none at length 3, hence ln(6 / 0).
INSTANTIATE_TEST_SUITE_P(
    Cases, Degenerate,
    ::testing::Combine(::testing::Values(
        DegenerateCase{"LengthEqualToM", {1, 2}, 2, 0.2f, 1, kDefaultNaN, kDefaultNaN},
        DegenerateCase{"LengthMPlusOne", {1, 2, 3}, 2, 0.2f, 1, kDefaultNaN, bits(noMatchApEn(1))},
        DegenerateCase{"NaNScale", spread(40, 1), 2, 0.2f, kNaN, kDefaultNaN, bits(noMatchApEn(38))},
        DegenerateCase{"NaNFactor", spread(40, 1), 2, kNaN, 1, kDefaultNaN, bits(noMatchApEn(38))},
        DegenerateCase{"NegativeTolerance", repeat({1}, 40), 2, -0.2f, 1, kDefaultNaN, bits(noMatchApEn(38))},
        DegenerateCase{"NothingMatches", spread(40, 1), 2, 0.2f, 1, kDefaultNaN, bits(noMatchApEn(38))},
        // Pairs agree on m components and never on the (m+1)-th: +infinity.
        DegenerateCase{"MatchesOnlyAtLengthM", {0, 0, 1, 0, 0, 2, 0, 0, 3}, 2, 0.5f, 1, bits(kInf), {}},
        DegenerateCase{"ConstantWithZeroTolerance", repeat({3}, 20), 2, 0.2f, 0, bits(0.0f), {}},
        DegenerateCase{"PeriodicAtEveryLength", repeat({1, 2}, 12), 2, 0.1f, 1, bits(0.0f), {}}),
                       ::testing::ValuesIn(test::everyKernel())),
    [](const auto& info) {
        // GoogleTest needs unique test names, so the kernel's name is appended to the case's.
        std::string name = std::get<0>(info.param).name;
        name += '_';
        name += test::nameOf(std::get<1>(info.param));
        return name;
    });

}  // namespace
}  // namespace nq
