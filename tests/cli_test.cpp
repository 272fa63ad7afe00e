#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "cli/command_line.hpp"
#include "float_bits.hpp"

namespace nq {
namespace {

using Kind = ScanOutcome::Kind;
using test::bits;

ScanOutcome scan(std::vector<const char*> arguments, RunSettings& settings) {
    arguments.insert(arguments.begin(), "nQuillet");
    return scanArguments(static_cast<int>(arguments.size()), arguments.data(), settings);
}

struct ScanCase {
    std::vector<const char*> arguments;
    Kind kind;
    const char* argument = "";
};

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, EndsAsExpected) {
    RunSettings settings;
    const ScanOutcome outcome = scan(GetParam().arguments, settings);
    EXPECT_EQ(outcome.kind, GetParam().kind);
    EXPECT_EQ(outcome.argument, GetParam().argument);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Scan,
    ::testing::Values(ScanCase{{}, Kind::notEnoughParameters}, ScanCase{{"-?"}, Kind::help},
                      ScanCase{{"-?help"}, Kind::help}, ScanCase{{"-i", "a", "-?"}, Kind::help},
                      ScanCase{{"-x"}, Kind::unrecognizedOption, "-x"},
                      ScanCase{{"-D", "3"}, Kind::unrecognizedOption, "-D"},
                      ScanCase{{"--input", "a"}, Kind::unrecognizedOption, "--input"},
                      ScanCase{{"-"}, Kind::unrecognizedOption, "-"},
                      ScanCase{{"-i", "a", "-o"}, Kind::unrecognizedOption, "-o"},
                      ScanCase{{"data.dat"}, Kind::noDataFile}, ScanCase{{"-i", ""}, Kind::noDataFile},
                      // The value is taken whatever it looks like.
                      ScanCase{{"-i", "-?"}, Kind::run},
                      // A bare name ends the scan: the -x after it is never seen.
                      ScanCase{{"-i", "a", "b", "-x"}, Kind::run}));

TEST(Scan, FillsTheSettingsAndKeepsTheLastOfARepeatedOption) {
    RunSettings settings;
    ASSERT_EQ(scan({"-dimension", "3", "-i", "first", "-iname", "in.dat", "-o", "out.dat", "-r", "0.35", "-s", "5",
                    "-t", "100", "-v", "3"},
                   settings)
                  .kind,
              Kind::run);
    EXPECT_EQ(settings.m, 3);
    EXPECT_EQ(settings.inputName, "in.dat");
    EXPECT_EQ(settings.outputName, "out.dat");
    EXPECT_EQ(bits(settings.r), bits(0.35f));
    EXPECT_EQ(settings.s, 5);
    EXPECT_EQ(settings.t, 100);
    EXPECT_EQ(settings.verbosity, 3);
}

TEST(Scan, StartsFromTheDocumentedValues) {
    RunSettings settings;
    settings.m = 7;
    settings.s = 9;
    ASSERT_EQ(scan({"-i", "in.dat", "data.dat", "-o", "out.dat"}, settings).kind, Kind::run);
    EXPECT_EQ(settings.m, 2);
    EXPECT_EQ(settings.s, 0);
    EXPECT_EQ(settings.outputName, "");
    EXPECT_EQ(bits(settings.r), bits(0.2f));
    EXPECT_EQ(settings.verbosity, 1);
}

TEST(Numbers, ConvertLikeAtoiButSaturate) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"3", 3},           {"  12abc", 12},   {"abc", 0},  {"", 0},
                 {"+5", 5},          {"-4", -4},        {"3.7", 3},  {"0x10", 0},
                 {"2147483647", INT32_MAX}, {"99999999999", INT32_MAX},
                 {"-2147483648", INT32_MIN}, {"-99999999999999999999999", INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << c.text;
}

TEST(Numbers, ConvertLikeAtofThenRoundToSingle) {
    const struct {
        const char* text;
        float value;
    } cases[] = {{"0.2", 0.2f},
                 {" 1.5xyz", 1.5f},
                 {"abc", 0.0f},
                 {"-0", -0.0f},
                 {"1e-50", 0.0f},
                 {"inf", INFINITY},
                 {"-infinity", -INFINITY},
                 {"1e39", INFINITY},
                 {"-1e39", -INFINITY},
                 {"3.4028235e38", FLT_MAX},
                 {"3.40282356e38", FLT_MAX},     // just below the midpoint to 2^128
                 {"3.40282357e38", INFINITY}};  // just above it
    for (const auto& c : cases) EXPECT_EQ(bits(parseDecimal(c.text)), bits(c.value)) << c.text;
    EXPECT_TRUE(std::isnan(parseDecimal("nan")));
}

}  // namespace
}  // namespace nq
