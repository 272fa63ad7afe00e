/*
 * Exercises the command-line tool from argument scanning to the bytes of its result file. The scan
 * tests pass argument lists straight to scanArguments and check the outcome and the RunSettings it
 * fills. The Run tests call runTool in this process, with files in a scratch folder, and judge it
 * by exit status, stderr and output bytes. One of them also measures every course directly with
 * the engine, so the file's contents are held to the engine's own results bit for bit. The last
 * tests check the text-to-number conversions alone, at their limits.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/run.hpp"
#include "engine/entropy.hpp"
#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"
#include "io/time_course_file.hpp"
#include "tests/support/float_bits.hpp"
#include "tests/support/scratch_folder.hpp"

namespace nq {
namespace {

namespace fs = std::filesystem;
using Kind = ScanOutcome::Kind;
using test::bits;

ScanOutcome scan(std::vector<const char*> arguments, RunSettings& settings) {
    // The scan expects argv as main receives it, so a program name has to fill slot 0 before the
    // arguments under test.
    arguments.insert(arguments.begin(), "nQuillet");
    return scanArguments(static_cast<int>(arguments.size()), arguments.data(), settings);
}

struct ScanCase {
    std::vector<const char*> arguments;
    Kind kind;
    // What outcome.argument must equal: the offending option for unrecognizedOption, empty for
    // every other kind in the table.
    const char* argument = "";
};

// The parameterized tests run under the suite name Outcomes/Scan, so the plain TEST(Scan, ...)
// cases below can share the name without a clash.
class Scan : public ::testing::TestWithParam<ScanCase> {};

// "dashi_a_dashquestion" for the arguments -i a -?: names that stay the same from build to build.
std::string caseName(const ::testing::TestParamInfo<ScanCase>& info) {
    // GoogleTest rejects an empty test name, which is what the loop would leave for no arguments.
    if (info.param.arguments.empty()) return "no_arguments";
    std::string name;
    for (const char* argument : info.param.arguments) {
        // An empty argument still adds its separator: -i followed by "" becomes "dashi_", distinct
        // from "dashi" for -i alone.
        if (!name.empty()) name += '_';
        for (const char* c = argument; *c; ++c) {
            // GoogleTest takes only letters, digits and underscores here, and names must be
            // unique. Characters without a word of their own all become x, so two cases differing
            // only in such characters would collide.
            if (*c == '-') name += "dash";
            else if (*c == '?') name += "question";
            else if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
            else if (*c == '.') name += "dot";
            else name += "x";
        }
    }
    return name;
}

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter; without
// it, the struct would be printed as raw bytes.
void PrintTo(const ScanCase& c, std::ostream* out) {
    for (const char* argument : c.arguments) *out << "'" << argument << "' ";
}

TEST_P(Scan, EndsAsExpected) {
    RunSettings settings;
    const ScanOutcome outcome = scan(GetParam().arguments, settings);
    EXPECT_EQ(outcome.kind, GetParam().kind);
    EXPECT_EQ(outcome.argument, GetParam().argument);
}

// Among the edges: an option left without its value (-o at the end) is reported as unrecognized,
// an empty input name counts as none, and a bare data.dat does not serve as the input.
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
                      ScanCase{{"-i", "a", "b", "-x"}, Kind::run}),
    caseName);

TEST(Scan, FillsTheSettingsTheRunReadsAndKeepsTheLastOfARepeatedOption) {
    RunSettings settings;
    // Spellings longer than one letter work too: -dimension sets m and -iname sets the input,
    // replacing "first".
    ASSERT_EQ(scan({"-dimension", "3", "-i", "first", "-iname", "in.dat", "-o", "out.dat", "-r", "0.35"}, settings).kind,
              Kind::run);
    EXPECT_EQ(settings.m, 3);
    EXPECT_EQ(settings.inputName, "in.dat");
    EXPECT_EQ(settings.outputName, "out.dat");
    EXPECT_EQ(bits(settings.r), bits(0.35f));
}

// -s, -t and -v change no result (the run replaces s and t by the file's header), but each takes
// the argument after it as its value: what follows is still scanned as options.
TEST(Scan, TakesAValueAfterSAndTAndV) {
    RunSettings settings;
    // Here -s takes -x, -t takes -? and -v takes data.dat. Were one of them left unconsumed, the
    // scan would end as unrecognizedOption, help or noDataFile instead of reaching -i and -d.
    ASSERT_EQ(scan({"-s", "-x", "-t", "-?", "-v", "data.dat", "-i", "in.dat", "-d", "4"}, settings).kind, Kind::run);
    EXPECT_EQ(settings.inputName, "in.dat");
    EXPECT_EQ(settings.m, 4);
}

TEST(Scan, StartsFromTheDocumentedValues) {
    RunSettings settings;
    // A stale value shows that the scan resets the settings itself. The bare data.dat then ends
    // the scan, so -o out.dat is not read and the output name stays empty.
    settings.m = 7;
    ASSERT_EQ(scan({"-i", "in.dat", "data.dat", "-o", "out.dat"}, settings).kind, Kind::run);
    EXPECT_EQ(settings.m, 2);
    EXPECT_EQ(settings.outputName, "");
    EXPECT_EQ(bits(settings.r), bits(0.2f));
}

class Run : public ::testing::Test {
protected:
    // Runs the tool on these arguments, with -o RESULT appended; returns the exit status.
    int run(std::vector<std::string> arguments, const fs::path& result) {
        arguments.insert(arguments.begin(), "nQuillet");
        // Appended last, so a bare name among the arguments would end the scan before -o is seen.
        arguments.push_back("-o");
        arguments.push_back(result.string());
        std::vector<const char*> argv;
        // Pointers are taken only once the list is complete: a later push_back could move the
        // strings and leave them dangling.
        for (const auto& a : arguments) argv.push_back(a.c_str());
        return runTool(static_cast<int>(argv.size()), argv.data());
    }

    // Must stay declared before folder_, whose initializer reads it; members are initialized in
    // declaration order.
    test::ScratchFolder scratch_;
    const fs::path folder_ = scratch_.path();
};

// A file that cannot be opened gives an empty vector, so callers check the size or compare with
// known contents.
std::vector<char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(Run, TakesSAndTFromTheFileAndNoResultDependsOnVerbosity) {
    const std::string input = std::string(NQ_FIXTURES) + "/two-courses.tc";
    ASSERT_EQ(run({"-i", input}, folder_ / "plain.res"), 0);
    const std::vector<char> plain = fileBytes(folder_ / "plain.res");
    ASSERT_EQ(plain.size(), 28u);  // s = 2 from the header
    const std::vector<std::vector<std::string>> variants = {
        {"-s", "5", "-t", "100"}, {"-s", "1", "-t", "2"}, {"-v", "0"}, {"-v", "3"}};
    for (const auto& variant : variants) {
        std::vector<std::string> arguments = variant;
        arguments.insert(arguments.end(), {"-i", input});
        // Removes the previous variant's result, so that a run that wrote nothing could not pass
        // on the old file.
        fs::remove(folder_ / "variant.res");
        ASSERT_EQ(run(arguments, folder_ / "variant.res"), 0) << variant[0];
        EXPECT_EQ(fileBytes(folder_ / "variant.res"), plain) << variant[0] << " " << variant[1];
    }
}

// The run judges the courses' length from the header, before the body is read: a file cut right
// after a header of courses too short is refused for their length, not for its size.
TEST_F(Run, RefusesCoursesShorterThanTheDimensionBeforeReadingThem) {
    const fs::path input = folder_ / "header-only.tc";
    // The header is two 32-bit little-endian ones, s = 1 and t = 1. The explicit length keeps the
    // zero bytes, and the temporary stream closes the file at the end of the statement, before the
    // run opens it.
    std::ofstream(input, std::ios::binary).write("\x01\0\0\0\x01\0\0\0", 8);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run({"-i", input.string()}, folder_ / "out.res"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              input.string() + ": time courses of 1 sample are shorter than the embedding dimension 2\n");
    EXPECT_FALSE(fs::exists(folder_ / "out.res"));
}

// A run reads its courses a block at a time: a file of more than two blocks, each course and
// scale value its own, gives every course the estimates the engine gives it alone.
TEST_F(Run, MeasuresEveryCourseOfAFileOfSeveralBlocks) {
    constexpr std::int32_t t = 300;
    // A course takes 4 * 300 = 1200 bytes, so this is how many whole courses fit a block; the 37
    // extra ones below leave a remainder after two full blocks.
    const auto perBlock = static_cast<std::int32_t>(kCourseBlockBytes / (4 * t));
    const std::int32_t s = 2 * perBlock + 37;
    std::vector<float> scales(static_cast<std::size_t>(s));
    std::vector<float> samples(static_cast<std::size_t>(s) * t);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits over 2^24 give a value in [0, 1) that a float holds exactly.
        samples[i] = static_cast<float>(state >> 8) / 16777216.0f;
    }
    // Scales climb from 0.2 to about 0.296 and start again every 97 courses, so a course paired
    // with its neighbour's scale would be measured differently.
    for (std::int32_t k = 0; k < s; ++k) scales[static_cast<std::size_t>(k)] = 0.2f + 0.001f * static_cast<float>(k % 97);
    const fs::path input = folder_ / "blocks.tc";
    ASSERT_TRUE(writeTimeCourses(input.string(), s, t, scales.data(), samples.data()));
    ASSERT_EQ(run({"-i", input.string(), "-r", "0.5"}, folder_ / "blocks.res"), 0);
    const std::vector<char> bytes = fileBytes(folder_ / "blocks.res");
    ASSERT_EQ(bytes.size(), 12 + 8 * static_cast<std::size_t>(s));

    MatchCounts counts;
    MatchWorkspace workspace;
    ASSERT_TRUE(obtainMatchCounts(t, counts));
    // Dimension 2 is the default the run above used, and 0.5 below repeats its -r; both must
    // change together with the arguments.
    ASSERT_TRUE(obtainMatchWorkspace(t, 2, chooseMatchKernel(), workspace));
    for (std::int32_t k = 0; k < s; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const CourseEntropy alone =
            measureTimeCourse(samples.data() + at * t, t, 2, 0.5f, scales[at], counts, workspace);
        float sampleEntropy = 0.0f;
        float approximateEntropy = 0.0f;
        // After 12 bytes come all s sample entropies, then all s approximate ones. With s = 2,
        // course 1 has its values at bytes 16 and 24, and the file ends at 28.
        std::memcpy(&sampleEntropy, bytes.data() + 12 + 4 * at, 4);
        std::memcpy(&approximateEntropy, bytes.data() + 12 + 4 * (static_cast<std::size_t>(s) + at), 4);
        // Comparing bits rather than values lets a NaN estimate match the same NaN.
        EXPECT_EQ(bits(sampleEntropy), bits(alone.sampleEntropy)) << "course " << k;
        EXPECT_EQ(bits(approximateEntropy), bits(alone.approximateEntropy)) << "course " << k;
    }
}

TEST(Numbers, ConvertLikeAtoiButSaturate) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"3", 3},           {"  12abc", 12},   {"abc", 0},  {"", 0},
                 {"+5", 5},          {"-4", -4},        {"3.7", 3},  {"0x10", 0},
                 {"2147483647", INT32_MAX}, {"99999999999", INT32_MAX},
                 {"-2147483648", INT32_MIN}, {"-99999999999999999999999", INT32_MIN}};
    // Conversion stops at the first character that is no digit: "0x10" yields the 0 before the x,
    // and "3.7" yields 3.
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
    // Comparing bits tells -0 from 0, which == would not.
    for (const auto& c : cases) EXPECT_EQ(bits(parseDecimal(c.text)), bits(c.value)) << c.text;
    // NaN is checked apart, since its sign and payload bits are not pinned down.
    EXPECT_TRUE(std::isnan(parseDecimal("nan")));
}

}  // namespace
}  // namespace nq
