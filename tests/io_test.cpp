/*
 * Checks the reading and writing side of the library: time-course files, result files, outputs,
 * listings and batched measurement. Inputs come from the fixtures folder or from byte buffers and
 * pipes built in place, and refusals are compared with the exact line of text, either captured
 * from standard error or handed back in a FileFailure. Output tests work in a scratch folder and
 * count its entries, so a forgotten temporary file shows up as one entry too many. Tests that
 * raise signals or lower process limits run in child processes, because those effects would
 * otherwise outlive the test. Floats are often compared by their bits, so rounding differences
 * count as failures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/course_batch.hpp"
#include "io/listing.hpp"
#include "io/output_file.hpp"
#include "io/result_file.hpp"
#include "io/scale_values.hpp"
#include "io/temporary_file.hpp"
#include "io/time_course_file.hpp"
#include "tests/support/float_bits.hpp"
#include "tests/support/scratch_folder.hpp"
#include "synthetic/courses.hpp"

namespace nq {
namespace {

namespace fs = std::filesystem;
using test::bits;

// The tests append "/" and a file name to this, and expected messages are built from the same
// string, so a message must repeat the path exactly as it was passed in.
const std::string kFixtures = NQ_FIXTURES;

// Reads in binary, so the bytes come back untranslated. The empty second iterator marks the end of
// the stream, and a file that cannot be opened gives an empty vector.
std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Googletest builds a new fixture object for each test, so tests using it do not share a folder
// object.
class ScratchFolder : public ::testing::Test {
protected:
    test::ScratchFolder scratch_;
    // Must stay declared after scratch_: members are initialised in the order of declaration, and
    // this one is read from the other.
    const fs::path folder_ = scratch_.path();
};

TEST(LoadTimeCourses, ReadsHeaderScalesAndSamplesAndIgnoresTrailingBytes) {
    // One set is loaded four times in this test, so a load must replace what an earlier one left,
    // including its counts.
    TimeCourseSet set;
    ASSERT_TRUE(loadTimeCourses(kFixtures + "/two-courses.tc", set));
    EXPECT_EQ(set.s, 2);
    EXPECT_EQ(set.t, 3);
    // The file is laid out as two 32-bit counts, then one float scale a course, then the samples
    // course by course. Here that is 8 + 2 * 4 + 6 * 4 = 40 bytes.
    EXPECT_EQ((std::vector<float>(set.scales.get(), set.scales.get() + 2)), (std::vector<float>{1, 2}));
    EXPECT_EQ((std::vector<float>(set.samples.get(), set.samples.get() + 6)), (std::vector<float>{1, 2, 3, 4, 5, 7}));

    ASSERT_TRUE(loadTimeCourses(kFixtures + "/trailing-bytes.tc", set));
    EXPECT_EQ(set.s, 1);
    EXPECT_EQ(set.t, 5);
    // Compared by bits with the float literal, so a value that went through another rounding on
    // the way would fail.
    EXPECT_EQ(bits(set.samples[4]), bits(0.2f));

    ASSERT_TRUE(loadTimeCourses(kFixtures + "/no-courses.tc", set));
    EXPECT_EQ(set.s, 0);

    // Courses of any length: whether they are long enough for the embedding dimension is the
    // run's to judge.
    ASSERT_TRUE(loadTimeCourses(kFixtures + "/shorter-than-m.bin", set));
    EXPECT_EQ(set.s, 1);
    EXPECT_EQ(set.t, 1);
}

TEST(LoadTimeCourses, GivesTheHeaderBeforeObtainingTheBody) {
    TimeCourseInput input;
    // Opening succeeds although the header's claim cannot be true: the counts and the real size of
    // 40 bytes are handed over first, and the body's read is what refuses them.
    ASSERT_TRUE(openTimeCourses(kFixtures + "/claims-2p60-samples.bin", input));
    EXPECT_EQ(input.s, 1073741824);
    EXPECT_EQ(input.t, 1073741824);
    EXPECT_EQ(input.size, std::optional<std::uint64_t>(40));

    TimeCourseSet set;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(readTimeCourseBody(input, set));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("file holds 40 bytes"), std::string::npos);
    // A refused body leaves the set without blocks, so a caller cannot mistake a partial read for
    // data.
    EXPECT_FALSE(set.samples);
    EXPECT_FALSE(set.scales);
}

// One case of the parameterised refusal test: a file under the fixtures folder, and the text
// expected after its name and a colon.
struct RefusedFile {
    const char* fixture;
    const char* problem;
};

// "short-samples.bin" -> "short_samples_bin": test names that stay the same from build to build.
std::string fixtureName(const ::testing::TestParamInfo<RefusedFile>& info) {
    std::string name = info.param.fixture;
    for (char& c : name) {
        // Googletest accepts only letters, digits and underscores in these names, and they must
        // differ within the suite. The cast is needed because isalnum is undefined for a negative
        // char.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusedFile. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const RefusedFile& file, std::ostream* out) { *out << file.fixture; }

class Refused : public ::testing::TestWithParam<RefusedFile> {};

// The whole of standard error is compared, not searched, so a second line or a missing newline
// fails as well.
TEST_P(Refused, WithOneLineNamingTheFile) {
    const std::string name = kFixtures + "/" + GetParam().fixture;
    TimeCourseSet set;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(loadTimeCourses(name, set));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), name + ": " + GetParam().problem + "\n");
    EXPECT_FALSE(set.samples);
}

// The sizes follow from 8 + 4 * s + 4 * s * t. For 2 courses of 3 samples that is 8 + 8 + 24 = 40.
// For s = t = 2^30 it is 8 + 2^32 + 2^62 = 4611686022722355208, which fits in 64 bits but not in
// 32.
INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        RefusedFile{"missing.tc", "No such file or directory"},
        RefusedFile{".", "Is a directory"},
        RefusedFile{"truncated-header.bin", "truncated header: 6 of 8 bytes"},
        RefusedFile{"short-samples.bin", "file holds 30 bytes but its header calls for 40 (2 time courses of 3 samples)"},
        RefusedFile{"claims-2p60-samples.bin",
                    "file holds 40 bytes but its header calls for 4611686022722355208 "
                    "(1073741824 time courses of 1073741824 samples)"},
        RefusedFile{"negative-count.bin", "header gives a negative number of time courses (-1)"},
        RefusedFile{"negative-length.bin", "header gives a negative time-course length (-3)"}),
    fixtureName);

// A block holds at most 2^32 - 1 bytes: input of unknown size whose header asks for more is
// refused before anything is read, and one that asks for just less is read until it ends.
TEST(LoadTimeCourses, RefusesBlocksBeyondTheBlockLimit) {
    // The first case needs 4 * 2^30 = 2^32 bytes for its samples, one more than a block holds; the
    // second needs as many for its scales alone, and the third for two courses together. The last
    // needs 4 * (2^30 - 1) = 4294967292 bytes, which fits, so its failure is the early end of the
    // input: 8 + 4 + 4294967292 = 4294967304 bytes called for, 12 held.
    const struct {
        std::int32_t s;
        std::int32_t t;
        const char* problem;
    } cases[] = {
        {1, 1073741824, "cannot obtain memory for 1 time course of 1073741824 samples (4294967296 bytes in one block)"},
        {1073741824, 0, "cannot obtain memory for 1073741824 time courses of 0 samples (4294967296 bytes in one block)"},
        {2, 536870912, "cannot obtain memory for 2 time courses of 536870912 samples (4294967296 bytes in one block)"},
        {1, 1073741823, "file holds 12 bytes but its header calls for 4294967304 (1 time course of 1073741823 samples)"},
    };
    for (const auto& c : cases) {
        // Eight bytes of header and four zero bytes after it, enough for one scale value and no
        // sample.
        unsigned char bytes[12] = {};
        for (int i = 0; i < 4; ++i) {
            // Writes both counts least significant byte first, the file's order. The shift is done
            // on an unsigned value so that it is the same for any bit pattern.
            bytes[i] = static_cast<unsigned char>(static_cast<std::uint32_t>(c.s) >> (8 * i));
            bytes[4 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(c.t) >> (8 * i));
        }
        std::FILE* pipe = fmemopen(bytes, sizeof bytes, "rb");
        ASSERT_NE(pipe, nullptr);
        TimeCourseInput input;
        TimeCourseSet set;
        FileFailure failure;
        // The nullopt says the size is unknown, as for a pipe, so the header alone must be
        // accepted and a shortage can be found only by reading.
        EXPECT_TRUE(readTimeCourseHeader(pipe, "pipe", std::nullopt, input, &failure)) << c.problem;
        EXPECT_FALSE(readTimeCourseBody(input, set, &failure)) << c.problem;
        EXPECT_EQ(failure.text, std::string("pipe: ") + c.problem);
        EXPECT_FALSE(set.samples);
        std::fclose(pipe);
    }
}

// Blocks of whole courses give every course's samples and scale value as the whole read does,
// whatever the block's size against a course (one course a block, several, a last block part
// full, all in one), from a file and from input of unknown size; and input that ends inside any
// block is refused with the whole read's line.
TEST(ReadTimeCourseBlocks, GiveTheWholeReadsCoursesAndRefusals) {
    // A course of 5 samples takes 20 bytes. Blocks of 1 and 20 bytes therefore hold one course, 61
    // bytes hold three with one byte over, and 140 bytes hold all seven. The last two cases have
    // no courses, and courses without samples.
    const struct {
        std::int32_t s;
        std::int32_t t;
        std::uint64_t blockBytes;
    } cases[] = {
        {7, 5, 1}, {7, 5, 20}, {7, 5, 61}, {7, 5, 140}, {7, 5, 1 << 20}, {1, 3, 4}, {0, 4, 16}, {3, 0, 8},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.s) + " x " + std::to_string(c.t) + " in blocks of " +
                                 std::to_string(c.blockBytes) + " bytes";
        std::vector<float> scales(static_cast<std::size_t>(c.s));
        std::vector<float> samples(static_cast<std::size_t>(c.s) * static_cast<std::size_t>(c.t));
        // Scales and samples rise in steps that a float holds exactly, so a value taken from the
        // wrong place differs from the expected one.
        for (std::size_t i = 0; i < scales.size(); ++i) scales[i] = 0.5f + static_cast<float>(i);
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) * 0.25f - 3.0f;
        const test::ScratchFolder scratch;
        const std::string name = (scratch.path() / "courses.tc").string();
        ASSERT_TRUE(writeTimeCourses(name, c.s, c.t, scales.data(), samples.data())) << what;
        const std::vector<unsigned char> bytes = fileBytes(name);

        for (const bool sizeKnown : {true, false}) {
            // The whole file, then every length it can be cut to inside the courses.
            for (std::size_t cut = bytes.size(); cut + 1 > 8 + 4 * scales.size(); --cut) {
                const std::string how = what + (sizeKnown ? ", a file" : ", a pipe") + " cut to " + std::to_string(cut);
                std::vector<unsigned char> held(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
                // The whole file with trailing bytes, which the courses' reads must leave unread.
                if (cut == bytes.size()) held.insert(held.end(), 16, 0x7f);
                const std::size_t length = held.size();
                held.push_back(0);  // fmemopen wants a buffer of at least one byte
                std::FILE* in = fmemopen(held.data(), length == 0 ? 1 : length, "rb");
                ASSERT_NE(in, nullptr);
                // The same bytes are read once with their length given and once without, which
                // must not change the outcome or the wording of a refusal.
                const auto size = sizeKnown ? std::optional<std::uint64_t>(length) : std::nullopt;
                TimeCourseInput input;
                ASSERT_TRUE(readTimeCourseHeader(in, "in", size, input)) << how;
                TimeCourseBlocks blocks;
                FileFailure failure;
                // A shortage may be reported here or by a later block, so ok and failure carry on
                // through the loop and are judged together after it.
                bool ok = readTimeCourseScales(input, blocks, c.blockBytes, &failure);
                std::vector<float> gotSamples;
                std::int32_t blocksRead = 0;
                if (ok) {
                    EXPECT_EQ((std::vector<float>(blocks.scales.get(), blocks.scales.get() + c.s)), scales) << how;
                    EXPECT_EQ(blocks.held, 0) << how;
                    // The loop body must run once even with no courses, to show that reading then
                    // succeeds and holds nothing. It ends when the block just read reaches course
                    // s.
                    do {
                        ok = readNextCourses(input, blocks, &failure);
                        if (!ok) break;
                        ++blocksRead;
                        // The block's first course must be the number of courses gathered so far.
                        // With t = 0 no samples are gathered, so the divisor is kept at 1 and the
                        // expected first course is 0, which holds because one block takes all such
                        // courses.
                        EXPECT_EQ(blocks.first, static_cast<std::int32_t>(gotSamples.size() / std::max(c.t, 1))) << how;
                        const float* block = blocks.samples.get();
                        // Widened to 64 bits before the multiplication, so the count of floats is
                        // not computed in 32 bits.
                        gotSamples.insert(gotSamples.end(), block, block + std::int64_t{blocks.held} * c.t);
                    } while (blocks.held > 0 && blocks.first + blocks.held < c.s);
                }
                // Past the last course a read gives no course.
                if (ok) {
                    EXPECT_TRUE(readNextCourses(input, blocks)) << how;
                    EXPECT_EQ(blocks.held, 0) << how;
                    // A successful read stops right after the last sample: the 16 bytes added
                    // behind the courses are still unread, even after the extra read.
                    EXPECT_EQ(std::ftell(in), static_cast<long>(bytes.size())) << how;
                }
                std::fclose(in);

                // The same bytes are opened afresh and read in one go, and this result is the
                // reference for the block reads.
                std::FILE* again = fmemopen(held.data(), length == 0 ? 1 : length, "rb");
                ASSERT_NE(again, nullptr);
                TimeCourseInput wholeInput;
                ASSERT_TRUE(readTimeCourseHeader(again, "in", size, wholeInput)) << how;
                TimeCourseSet set;
                FileFailure wholeFailure;
                const bool wholeOk = readTimeCourseBody(wholeInput, set, &wholeFailure);
                std::fclose(again);
                EXPECT_EQ(ok, wholeOk) << how;
                // Compared on success too, where both texts must be equally empty.
                EXPECT_EQ(failure.text, wholeFailure.text) << how;
                if (!ok) {
                    // A failure in a late block drops the scales and samples already obtained, as
                    // the whole read does.
                    EXPECT_FALSE(blocks.samples) << how;
                    EXPECT_FALSE(blocks.scales) << how;
                    continue;
                }
                EXPECT_EQ(gotSamples, samples) << how;
                // Works out how many courses a block holds: the bytes divided by a course's size,
                // at most s and at least 1. For 61 bytes and t = 5 this is 61 / 20 = 3, so seven
                // courses take (7 + 3 - 1) / 3 = 3 blocks. Courses without samples take no room,
                // so all s go in one block, which also avoids dividing by zero.
                const std::int32_t perBlock = std::max<std::int32_t>(
                    1, static_cast<std::int32_t>(std::min<std::uint64_t>(
                           c.t == 0 ? c.s : c.blockBytes / (4 * static_cast<std::uint64_t>(c.t)), c.s)));
                // With no courses the loop above still makes one read, which the rounded-up
                // division would not count.
                if (c.s > 0) {
                    EXPECT_EQ(blocksRead, (c.s + perBlock - 1) / perBlock) << how;
                }
            }
        }
    }
}

// A caller that reports in its own way gets the same line, with the system's error number for a
// system cause and 0 for a malformed file, and nothing reaches standard error.
TEST(FileFailure, HandsBackTheLineTheToolsPrint) {
    const std::string missing = kFixtures + "/missing.tc";
    const std::string truncated = kFixtures + "/truncated-header.bin";
    const float none[1] = {0.0f};
    const struct {
        const char* what;
        // Each case is run twice, first with a FileFailure and then with a null pointer, so an
        // attempt builds its own set or file inside the lambda.
        std::function<bool(FileFailure*)> attempt;
        int error;
        std::string text;
    } cases[] = {
        {"load a missing file",
         [&](FileFailure* f) { TimeCourseSet set; return loadTimeCourses(missing, set, f); }, ENOENT,
         missing + ": No such file or directory"},
        {"load a malformed file",
         [&](FileFailure* f) { TimeCourseSet set; return loadTimeCourses(truncated, set, f); }, 0,
         truncated + ": truncated header: 6 of 8 bytes"},
        {"load results from a time-course file",
         [&](FileFailure* f) { ResultFile file; return loadResults(kFixtures + "/two-courses.tc", file, f); }, 0,
         kFixtures + "/two-courses.tc: file holds 40 bytes but a result file of 2 courses holds 28"},
        {"write onto a full device",
         [&](FileFailure* f) { return writeTimeCourses("/dev/full", 1, 0, none, none, f); }, ENOSPC,
         "/dev/full: No space left on device"},
    };
    for (const auto& c : cases) {
        FileFailure failure;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(c.attempt(&failure)) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(failure.error, c.error) << c.what;
        EXPECT_EQ(failure.text, c.text) << c.what;

        ::testing::internal::CaptureStderr();
        // With a null pointer the same line goes to standard error instead, ended by a newline
        // that the handed-back text does not have.
        EXPECT_FALSE(c.attempt(nullptr)) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text + "\n") << c.what;
    }
}

TEST(StandardDeviation, PopulationSampleAndOverTheFiniteSamplesOnly) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float clean[] = {1.0f, 3.0f};
    const float holed[] = {nan, 1.0f, inf, 3.0f, -inf};
    // The mean of 1 and 3 is 2 and the squared distances add up to 2. The population form gives
    // sqrt(2 / 2) = 1, the sample form sqrt(2 / 1). The third argument picks the sample form.
    EXPECT_EQ(bits(standardDeviation(clean, 2, false)), bits(1.0f));
    EXPECT_EQ(bits(standardDeviation(clean, 2, true)), bits(static_cast<float>(std::sqrt(2.0))));
    // The fourth argument leaves out NaN and infinities and counts just the rest, so the divisor
    // is 2 or 1 here, not 5 or 4. Without it the NaN carries through to the result.
    EXPECT_EQ(bits(standardDeviation(holed, 5, false, true)), bits(1.0f));
    EXPECT_EQ(bits(standardDeviation(holed, 5, true, true)), bits(static_cast<float>(std::sqrt(2.0))));
    EXPECT_TRUE(std::isnan(standardDeviation(holed, 5, false)));
    // Without a finite sample there is no deviation, population or sample: NaN, never 0.
    const float none[] = {nan, inf, nan};
    EXPECT_TRUE(std::isnan(standardDeviation(none, 3, false, true)));
    EXPECT_TRUE(std::isnan(standardDeviation(none, 3, true, true)));
    EXPECT_TRUE(std::isnan(standardDeviation(none, 0, true)));
    // Summed in double from the floats: 0.1f is not 0.1, and the mean is not rounded to single.
    const float tenths[] = {0.1f, 0.2f, 0.4f};
    // The cast makes the whole sum double: 0.1f is widened for the first addition and 0.4f for the
    // second.
    double mean = (0.1f + static_cast<double>(0.2f) + 0.4f) / 3;
    double squares = (0.1f - mean) * (0.1f - mean) + (0.2f - mean) * (0.2f - mean) + (0.4f - mean) * (0.4f - mean);
    EXPECT_EQ(bits(standardDeviation(tenths, 3, false)), bits(static_cast<float>(std::sqrt(squares / 3))));
    // A float sum would lose the ones against 2^24.
    const float large[] = {16777216.0f, 1.0f, 1.0f};
    // In single precision 16777216 + 1 rounds back to 16777216. In double the sum is 16777218 and
    // the mean exactly 5592406.
    mean = (16777216.0 + 1.0 + 1.0) / 3;
    squares = (16777216.0 - mean) * (16777216.0 - mean) + (1.0 - mean) * (1.0 - mean) + (1.0 - mean) * (1.0 - mean);
    EXPECT_EQ(bits(standardDeviation(large, 3, false)), bits(static_cast<float>(std::sqrt(squares / 3))));
}

// Builds results by copying two lists into blocks sized by the first, so both lists must have the
// same length. EXPECT is used because ASSERT needs a function that returns void.
EntropyResults resultsOf(std::vector<float> sampleEntropy, std::vector<float> approximateEntropy) {
    EntropyResults results;
    EXPECT_TRUE(obtainEntropyResults(static_cast<std::int32_t>(sampleEntropy.size()), results));
    std::copy(sampleEntropy.begin(), sampleEntropy.end(), results.sampleEntropy.get());
    std::copy(approximateEntropy.begin(), approximateEntropy.end(), results.approximateEntropy.get());
    return results;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Counts what lies directly in the folder, hidden names included, so temporary files are counted
// as well.
std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

bool temporaryIn(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        if (entry.path().filename().string().rfind(".nQuillet-unfinished-", 0) == 0) return true;
    }
    return false;
}

// The text is captured by value because the producer runs later, when the string passed in may be
// gone.
ProduceOutput textOutput(const std::string& text) {
    return [text](OutputBytes& out) { return putBytes(out, text.data(), text.size()); };
}

// Puts 300 000 bytes, more than one buffer, so that some reach the temporary file.
bool putMuch(OutputBytes& out) {
    // Three chunks of 100000 bytes; the && chain stops at the first one that fails.
    const std::vector<unsigned char> chunk(100000, 7);
    return putBytes(out, chunk.data(), chunk.size()) && putBytes(out, chunk.data(), chunk.size()) &&
           putBytes(out, chunk.data(), chunk.size());
}

// In a child process: a limit of 4096 bytes a file, then a larger output. Exits 0 when it failed.
void writeUnderFileSizeLimit(const fs::path& out) {
    rlimit limit{};
    // The hard limit is lowered too, which an ordinary process cannot raise again. This is why the
    // function ends its process and must run in a child.
    limit.rlim_cur = limit.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    // Going over the limit raises SIGXFSZ, whose default action ends the process. Reaching exit
    // code 0 therefore shows that the write returned false instead of dying from the signal; code
    // 2 means it succeeded against the limit.
    std::exit(writeOutput(out, putMuch) ? 2 : 0);
}

using WriteResults = ScratchFolder;

TEST_F(WriteResults, WritesHeaderThenSampleThenApproximateEntropies) {
    const fs::path out = folder_ / "out.res";
    ASSERT_TRUE(writeResults(out, 1, 2, 0.5f, resultsOf({0.0f}, {3.80930842e-09f})));
    EXPECT_EQ(fileBytes(out), fileBytes(kFixtures + "/worked-roundings-r0.5.res"));

    ASSERT_TRUE(writeResults(out, 2, 3, 0.2f, resultsOf({1.0f, 2.0f}, {-1.0f, -2.0f})));
    // Little-endian: s = 2, m = 3, then r, where CD CC 4C 3E is 0x3E4CCCCD, the float nearest 0.2.
    // The sample entropies 1 and 2 follow as one run, then the approximate ones, -1 and -2.
    EXPECT_EQ(fileBytes(out), (std::vector<unsigned char>{2, 0, 0, 0, 3, 0, 0, 0, 0xCD, 0xCC, 0x4C, 0x3E,
                                                          0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,
                                                          0, 0, 0x80, 0xBF, 0, 0, 0, 0xC0}));
    // Only the result itself is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(WriteResults, NoCoursesGiveTheHeaderAlone) {
    const fs::path out = folder_ / "out.res";
    ASSERT_TRUE(writeResults(out, 0, 2, 0.5f, resultsOf({}, {})));
    EXPECT_EQ(fileBytes(out), (std::vector<unsigned char>{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0x3F}));
}

TEST_F(WriteResults, WritesThroughASymbolicLinkAndKeepsIt) {
    const fs::path target = folder_ / "target.res";
    const fs::path link = folder_ / "link.res";
    std::ofstream(target) << "old";
    fs::create_symlink(target, link);
    ASSERT_TRUE(writeResults(link, 0, 2, 0.5f, resultsOf({}, {})));
    EXPECT_TRUE(fs::is_symlink(link));
    // The three old bytes behind the link are replaced by the 12-byte header, so the data went to
    // the target and the link was not replaced by a file.
    EXPECT_EQ(fs::file_size(target), 12u);
}

TEST_F(WriteResults, FailuresAreReportedAndLeaveNothingBehind) {
    const struct {
        fs::path name;
        const char* cause;
    } failures[] = {
        {"/dev/full", "No space left on device"},
        {folder_ / "missing" / "out.res", "No such file or directory"},
        {folder_, "Is a directory"},
    };
    for (const auto& failure : failures) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(writeResults(failure.name, 1, 2, 0.5f, resultsOf({0.0f}, {0.0f})));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), failure.name.string() + ": " + failure.cause + "\n");
    }
    // A write that fails half-way through a temporary file.
    EXPECT_EXIT(writeUnderFileSizeLimit(folder_ / "limited.res"), ::testing::ExitedWithCode(0),
                "limited.res: File too large\n");
    // Covers the child's failed write as well: its temporary file lay in this same folder and must
    // be gone.
    EXPECT_TRUE(fs::is_empty(folder_));
}

// --- The output module itself.

using WriteOutput = ScratchFolder;

TEST_F(WriteOutput, AProducerFailingHalfWayLeavesNothingBehindAndTheOlderFileWhole) {
    const fs::path out = folder_ / "out.res";
    std::ofstream(out) << "older";
    bool temporaryWhileWriting = false;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeOutput(out, [&](OutputBytes& bytes) {
        // More than a buffer is put first, so the failure comes when part of the output is already
        // in the temporary file, which the next line confirms.
        putMuch(bytes);
        temporaryWhileWriting = temporaryIn(folder_) && bytes.written > 0;
        return false;  // the producer's own failure, which it has reported
    }));
    // When the producer returns false, writeOutput adds no line of its own, or the user would see
    // one failure reported twice.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(temporaryWhileWriting);
    EXPECT_EQ(fileText(out), "older");
    EXPECT_EQ(entries(folder_), 1u);
}

TEST_F(WriteOutput, AnEndingSignalRemovesTheTemporaryFileAndEndsTheProcessWithIt) {
    const fs::path out = folder_ / "out.res";
    std::ofstream(out) << "older";
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        EXPECT_EXIT(writeOutput(out,
                                [&](OutputBytes& bytes) {
                                    putMuch(bytes);
                                    // Exit code 3 makes the test fail if there is no temporary
                                    // file at this point; otherwise its absence afterwards would
                                    // prove nothing.
                                    if (!temporaryIn(folder_)) std::exit(3);
                                    // The child must still die from this very signal, so that its
                                    // parent sees the true cause. Were raise to return, the lambda
                                    // would finish and the death test would fail.
                                    std::raise(signal);
                                    return true;
                                }),
                    ::testing::KilledBySignal(signal), "")
            << strsignal(signal);
        EXPECT_EQ(fileText(out), "older");
        EXPECT_EQ(entries(folder_), 1u);
    }
}

// In a child process that ignores SIGHUP, as under nohup: a hangup while writing changes nothing.
void writeThroughAHangupIgnored(const fs::path& out) {
    // Set before the write begins, so the write finds the signal ignored and must not put a
    // handler of its own in place of that.
    std::signal(SIGHUP, SIG_IGN);
    const bool written = writeOutput(out, [](OutputBytes& bytes) {
        putMuch(bytes);
        std::raise(SIGHUP);
        return true;
    });
    std::exit(written ? 0 : 1);
}

TEST_F(WriteOutput, ASignalTheProcessIgnoresStaysIgnored) {
    const fs::path out = folder_ / "out.res";
    EXPECT_EXIT(writeThroughAHangupIgnored(out), ::testing::ExitedWithCode(0), "");
    // All three chunks of 100000 bytes arrived, so the hangup neither ended the write nor cut it
    // short.
    EXPECT_EQ(fs::file_size(out), 300000u);
    EXPECT_EQ(entries(folder_), 1u);
}

TEST_F(WriteOutput, KeepsTheBitsOfAnExistingFileAndGivesANewOneTheUmasks) {
    const fs::path kept = folder_ / "kept.res";
    std::ofstream(kept) << "older";
    // A mode that the common umask 022 would not give a new file (that would be 0644), so finding
    // it afterwards shows it was carried over.
    fs::permissions(kept, static_cast<fs::perms>(0604));
    ASSERT_TRUE(writeOutput(kept, textOutput("new")));
    EXPECT_EQ(fileText(kept), "new");
    EXPECT_EQ(static_cast<int>(fs::status(kept).permissions()), 0604);

    // A new file gets 0666 without the bits of the mask: 0666 & ~027 = 0640. The mask belongs to
    // the whole process, so it is put back before the ASSERT, which may leave the test early.
    const mode_t mask = umask(027);
    const bool written = writeOutput(folder_ / "new.res", textOutput("new"));
    umask(mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(static_cast<int>(fs::status(folder_ / "new.res").permissions()), 0640);
}

TEST_F(WriteOutput, FollowsLinksAsTheShellDoes) {
    // The link's target is relative and does not exist yet. It is resolved against the link's own
    // folder, and the file is made there.
    fs::create_symlink("made.res", folder_ / "dangling.res");
    ASSERT_TRUE(writeOutput(folder_ / "dangling.res", textOutput("new")));
    EXPECT_EQ(fileText(folder_ / "made.res"), "new");
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.res"));

    const fs::path loop = folder_ / "loop.res";
    fs::create_symlink("loop.res", loop);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeOutput(loop, textOutput("new")));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), loop.string() + ": Too many levels of symbolic links\n");
    EXPECT_TRUE(fs::is_symlink(loop));
    EXPECT_FALSE(temporaryIn(folder_));
}

TEST_F(WriteOutput, WritesADescriptorNameThroughTheDescriptorItself) {
    const fs::path log = folder_ / "log";
    std::ofstream(log) << "earlier\n";
    // The descriptor is open for appending, so writing through it adds to the log. Replacing the
    // file by name would lose the earlier line.
    const int appending = open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(appending, 0);
    EXPECT_TRUE(writeOutput("/dev/fd/" + std::to_string(appending), textOutput("more\n")));
    close(appending);
    EXPECT_EQ(fileText(log), "earlier\nmore\n");

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A pipe has no file to replace, so the bytes must go straight into it. Five bytes fit in the
    // pipe's buffer, so the write does not wait for a reader.
    EXPECT_TRUE(writeOutput("/proc/self/fd/" + std::to_string(ends[1]), textOutput("piped")));
    close(ends[1]);
    // Zeroed and larger than the five bytes expected, so the text read is terminated for the
    // string comparison.
    char got[16] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 5);
    close(ends[0]);
    EXPECT_STREQ(got, "piped");
    EXPECT_EQ(entries(folder_), 1u);
}

TEST_F(WriteOutput, WritesSeveralOutputsAllOrNone) {
    const fs::path first = folder_ / "first", second = folder_ / "second";
    std::ofstream(first) << "older first";
    std::ofstream(second) << "older second";
    // The first producer succeeds and the second fails after putting data. Neither file may
    // change, so the first output cannot take its place before the second is complete.
    EXPECT_FALSE(writeOutputs({{first, textOutput("new first")}, {second, [](OutputBytes& out) {
                                                                       putMuch(out);
                                                                       return false;
                                                                   }}}));
    EXPECT_EQ(fileText(first), "older first");
    EXPECT_EQ(fileText(second), "older second");
    EXPECT_EQ(entries(folder_), 2u);

    EXPECT_TRUE(writeOutputs({{first, textOutput("new first")}, {second, textOutput("new second")}}));
    EXPECT_EQ(fileText(first), "new first");
    EXPECT_EQ(fileText(second), "new second");
    EXPECT_EQ(entries(folder_), 2u);
}

TEST_F(WriteOutput, AnOutputThatIsAnInputIsRefusedNamingBoth) {
    const fs::path input = folder_ / "in.tc", link = folder_ / "link.tc", hard = folder_ / "hard.tc";
    std::ofstream(input) << "input";
    fs::create_symlink(input, link);
    fs::create_hard_link(input, hard);
    // The input is reached by its own name, by a symbolic link and by a hard link. A comparison of
    // path strings would miss the last two, so the check must go by the file itself.
    for (const fs::path& output : {input, link, hard}) {
        ::testing::internal::CaptureStderr();
        // The unrelated output and the missing input come first in their lists and must not stop
        // the search before the matching pair. The message names the output as the caller gave it.
        EXPECT_TRUE(outputIsAnInput({"unrelated", output}, {(folder_ / "missing").string(), input}));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), output.string() + ": would replace the input " + input.string() + "\n");
    }
    EXPECT_FALSE(outputIsAnInput({folder_ / "new.res", "-", "/dev/stdout"}, {input}));
}

// Runs `step` 2000 times on each of 8 threads at once, as the Python module's threads write
// with the interpreter's lock released; then `signal` must have its earlier action back. False
// steps are counted as failures.
void expectSignalKeptAcrossThreads(int signal, const std::function<bool()>& step) {
    // The word struct is needed because a function has the same name. A null new action makes the
    // call read the current one without changing it.
    struct sigaction before {};
    sigaction(signal, nullptr, &before);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int round = 0; round < 2000; ++round) {
                // The counter is atomic because the eight threads share it; it is judged after
                // they have all been joined.
                if (!step()) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    struct sigaction after {};
    sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << strsignal(signal);
}

// Each temporary file keeps its own entry, and the ending signals get their earlier actions back
// once the last one is gone.
TEST_F(WriteOutput, TemporaryFilesOfSeveralThreadsAtOnceGiveTheEndingSignalsBack) {
    expectSignalKeptAcrossThreads(SIGINT, [&] {
        TemporaryFile temporary;
        // Returns 0 on success. The threads create and remove in the same folder, so names must
        // not collide, and the number of live files keeps rising and falling while handlers are
        // installed and taken back.
        if (createTemporaryFile(folder_.string(), 0600, temporary) != 0) return false;
        removeTemporaryFile(temporary);
        return true;
    });
    EXPECT_EQ(entries(folder_), 0u);
}

TEST(WriteOutputThreads, OutputsOfSeveralThreadsAtOnceGiveTheFileSizeSignalBack) {
    // A device is written in place, so many threads can write to it at once without replacing each
    // other's output. SIGXFSZ is the signal raised when a file outgrows its limit.
    expectSignalKeptAcrossThreads(SIGXFSZ, [] { return writeOutput("/dev/null", textOutput("x")); });
}

TEST(Listing, AFailedWriteToStandardOutputIsReportedOnceWithItsCause) {
    // Text still buffered for the real standard output must leave before the descriptor is
    // switched, or it would go to the full device.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    dup2(full, STDOUT_FILENO);
    // Standard output keeps its own duplicate of the device open, so this descriptor is no longer
    // needed.
    close(full);
    ::testing::internal::CaptureStderr();
    Listing listing;
    putText(listing, "a line\n");
    printText(listing, "%d\n", 42);
    const bool finished = finishListing(listing);
    const std::string reported = ::testing::internal::GetCapturedStderr();
    // A failed write leaves the stream's error flag set, which would make later checks of standard
    // output fail. The descriptor is restored before the EXPECT lines so that their messages can
    // be printed.
    std::clearerr(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_FALSE(finished);
    EXPECT_EQ(reported, "standard output: No space left on device\n");
}

// A result file from a pipe: its size is known only at its end, and must be 12 + 8 * s there too.
TEST(ReadResults, FromAPipeTheSizeIsJudgedAtItsEnd) {
    // s = 2, m = 2, r = 0.5, sample entropies 1 and 2, approximate entropies 3 and 4.
    const std::string exact = std::string("\x02\0\0\0\x02\0\0\0\0\0\0\x3f", 12) +
                              std::string("\0\0\x80\x3f\0\0\0\x40\0\0\x40\x40\0\0\x80\x40", 16);
    const struct {
        std::string bytes;
        const char* problem;
    } cases[] = {
        {exact, ""},
        {exact.substr(0, 20), "pipe: file holds 20 bytes but a result file of 2 courses holds 28"},
        {exact + "x", "pipe: file holds 29 bytes but a result file of 2 courses holds 28"},
        {exact.substr(0, 5), "pipe: truncated header: 5 of 12 bytes"},
    };
    for (const auto& c : cases) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        // The few bytes fit in the pipe's buffer, so one thread can write them all before reading.
        // Closing the write end then lets the reader meet the end of the input.
        ASSERT_EQ(write(ends[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        close(ends[1]);
        // The stream takes over the descriptor, so the later fclose closes the read end as well.
        std::FILE* in = fdopen(ends[0], "rb");
        ASSERT_NE(in, nullptr);
        ResultFile file;
        FileFailure failure;
        const bool ok = readResults(in, "pipe", std::nullopt, file, &failure);
        std::fclose(in);
        // An empty problem marks the case that must succeed, and its failure text must then stay
        // empty too.
        EXPECT_EQ(ok, c.problem[0] == 0) << c.problem;
        EXPECT_EQ(failure.text, c.problem);
        if (ok) {
            ASSERT_EQ(file.s, 2);
            EXPECT_EQ(file.m, 2);
            EXPECT_EQ(file.r, 0.5f);
            EXPECT_EQ(file.results.sampleEntropy[1], 2.0f);
            EXPECT_EQ(file.results.approximateEntropy[0], 3.0f);
        } else {
            EXPECT_EQ(file.s, 0);
        }
    }
}

// A batch of fewer courses than threads gives the spare threads to its courses' pairs: the same
// bits as on one thread, whether one long course has them all or three share eight.
TEST(CourseBatches, GiveSpareThreadsToTheirCoursesWithTheSameBits) {
    // Set from the library's own constant, so the courses stay long enough to be shared among
    // threads if that constant changes.
    const std::int32_t t = kFewestTemplatesForCourseThreads + 1000;
    std::vector<float> samples;
    // Different seeds give different courses, so results stored under the wrong course would show.
    // They lie end to end, and the batch of one course uses just the first.
    for (std::uint64_t seed : {41, 42, 43}) {
        const std::vector<float> course = synthetic::makeSeries(synthetic::Shape::gaussian, t, seed);
        samples.insert(samples.end(), course.begin(), course.end());
    }
    for (const std::int64_t s : {1, 3}) {
        CourseBatch batch;
        batch.samples = samples.data();
        batch.s = s;
        batch.t = t;
        batch.kernel = &chooseMatchKernel();
        // Only the thread count changes between calls, and the outcome is put in one vector in a
        // fixed order, so a single comparison covers entropies and pair counts.
        auto measured = [&](int threads) {
            batch.threads = threads;
            std::vector<float> sampleEntropy(s), approximateEntropy(s);
            std::vector<std::int64_t> pairsM(s), pairsM1(s);
            EXPECT_FALSE(measureCourses(batch, sampleEntropy.data(), approximateEntropy.data()).outOfMemory);
            EXPECT_FALSE(countCourses(batch, pairsM.data(), pairsM1.data()).outOfMemory);
            std::vector<std::uint32_t> all;
            for (float v : sampleEntropy) all.push_back(bits(v));
            for (float v : approximateEntropy) all.push_back(bits(v));
            // Pair counts are cut to their low 32 bits to share the vector with the float bits.
            for (std::int64_t v : pairsM) all.push_back(static_cast<std::uint32_t>(v));
            for (std::int64_t v : pairsM1) all.push_back(static_cast<std::uint32_t>(v));
            return all;
        };
        const std::vector<std::uint32_t> one = measured(1);
        // For three courses, four threads leave one to spare and eight leave five, so the spare
        // ones are also tried where they cannot be shared out evenly.
        EXPECT_EQ(measured(4), one) << s << " courses";
        EXPECT_EQ(measured(8), one) << s << " courses";
    }
}

}  // namespace
}  // namespace nq
