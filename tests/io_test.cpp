#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "io/result_file.hpp"
#include "io/scale_values.hpp"
#include "io/time_course_file.hpp"
#include "float_bits.hpp"

namespace nq {
namespace {

namespace fs = std::filesystem;
using testing::bits;

const std::string kFixtures = NQ_FIXTURES;

std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("nquillet-io-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST(LoadTimeCourses, ReadsHeaderScalesAndSamplesAndIgnoresTrailingBytes) {
    TimeCourseSet set;
    ASSERT_TRUE(loadTimeCourses(kFixtures + "/two-courses.tc", 2, set));
    EXPECT_EQ(set.s, 2);
    EXPECT_EQ(set.t, 3);
    EXPECT_EQ((std::vector<float>(set.scales.get(), set.scales.get() + 2)), (std::vector<float>{1, 2}));
    EXPECT_EQ((std::vector<float>(set.samples.get(), set.samples.get() + 6)), (std::vector<float>{1, 2, 3, 4, 5, 7}));

    ASSERT_TRUE(loadTimeCourses(kFixtures + "/trailing-bytes.tc", 2, set));
    EXPECT_EQ(set.s, 1);
    EXPECT_EQ(set.t, 5);
    EXPECT_EQ(bits(set.samples[4]), bits(0.2f));

    ASSERT_TRUE(loadTimeCourses(kFixtures + "/no-courses.tc", 2, set));
    EXPECT_EQ(set.s, 0);
}

struct RefusedFile {
    const char* fixture;
    std::int32_t minimumLength;
    const char* problem;
};

class Refused : public ::testing::TestWithParam<RefusedFile> {};

TEST_P(Refused, WithOneLineNamingTheFile) {
    const std::string name = kFixtures + "/" + GetParam().fixture;
    TimeCourseSet set;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(loadTimeCourses(name, GetParam().minimumLength, set));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), name + ": " + GetParam().problem + "\n");
    EXPECT_FALSE(set.samples);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        RefusedFile{"missing.tc", 2, "No such file or directory"},
        RefusedFile{".", 2, "Is a directory"},
        RefusedFile{"truncated-header.bin", 2, "truncated header: 6 of 8 bytes"},
        RefusedFile{"short-samples.bin", 2,
                    "file holds 30 bytes but its header calls for 40 (2 time courses of 3 samples)"},
        RefusedFile{"claims-2p60-samples.bin", 2,
                    "file holds 40 bytes but its header calls for 4611686022722355208 "
                    "(1073741824 time courses of 1073741824 samples)"},
        RefusedFile{"negative-count.bin", 2, "header gives a negative number of time courses (-1)"},
        RefusedFile{"negative-length.bin", 2, "header gives a negative time-course length (-3)"},
        RefusedFile{"shorter-than-m.bin", 2, "time courses of 1 sample are shorter than the embedding dimension 2"},
        RefusedFile{"two-courses.tc", 4, "time courses of 3 samples are shorter than the embedding dimension 4"}));

// A caller that reports in its own way gets the same line, with the system's error number for a
// system cause and 0 for a malformed file, and nothing reaches standard error.
TEST(FileFailure, HandsBackTheLineTheToolsPrint) {
    const std::string missing = kFixtures + "/missing.tc";
    const std::string truncated = kFixtures + "/truncated-header.bin";
    const float none[1] = {0.0f};
    const struct {
        const char* what;
        std::function<bool(FileFailure*)> attempt;
        int error;
        std::string text;
    } cases[] = {
        {"load a missing file",
         [&](FileFailure* f) { TimeCourseSet set; return loadTimeCourses(missing, 2, set, f); }, ENOENT,
         missing + ": No such file or directory"},
        {"load a malformed file",
         [&](FileFailure* f) { TimeCourseSet set; return loadTimeCourses(truncated, 2, set, f); }, 0,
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
        EXPECT_FALSE(c.attempt(nullptr)) << c.what;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text + "\n") << c.what;
    }
}

TEST(StandardDeviation, PopulationSampleAndOverTheFiniteSamplesOnly) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float clean[] = {1.0f, 3.0f};
    const float holed[] = {nan, 1.0f, inf, 3.0f, -inf};
    EXPECT_EQ(bits(standardDeviation(clean, 2, false)), bits(1.0f));
    EXPECT_EQ(bits(standardDeviation(clean, 2, true)), bits(static_cast<float>(std::sqrt(2.0))));
    EXPECT_EQ(bits(standardDeviation(holed, 5, false, true)), bits(1.0f));
    EXPECT_EQ(bits(standardDeviation(holed, 5, true, true)), bits(static_cast<float>(std::sqrt(2.0))));
    EXPECT_TRUE(std::isnan(standardDeviation(holed, 5, false)));
    // Summed in double from the floats: 0.1f is not 0.1, and the mean is not rounded to single.
    const float tenths[] = {0.1f, 0.2f, 0.4f};
    double mean = (0.1f + static_cast<double>(0.2f) + 0.4f) / 3;
    double squares = (0.1f - mean) * (0.1f - mean) + (0.2f - mean) * (0.2f - mean) + (0.4f - mean) * (0.4f - mean);
    EXPECT_EQ(bits(standardDeviation(tenths, 3, false)), bits(static_cast<float>(std::sqrt(squares / 3))));
}

EntropyResults resultsOf(std::vector<float> sampleEntropy, std::vector<float> approximateEntropy) {
    EntropyResults results;
    EXPECT_TRUE(obtainEntropyResults(static_cast<std::int32_t>(sampleEntropy.size()), results));
    std::copy(sampleEntropy.begin(), sampleEntropy.end(), results.sampleEntropy.get());
    std::copy(approximateEntropy.begin(), approximateEntropy.end(), results.approximateEntropy.get());
    return results;
}

using WriteResults = ScratchFolder;

TEST_F(WriteResults, WritesHeaderThenSampleThenApproximateEntropies) {
    const fs::path out = folder_ / "out.res";
    ASSERT_TRUE(writeResults(out, 1, 2, 0.5f, resultsOf({0.0f}, {3.80930842e-09f})));
    EXPECT_EQ(fileBytes(out), fileBytes(kFixtures + "/worked-roundings-r0.5.res"));

    ASSERT_TRUE(writeResults(out, 2, 3, 0.2f, resultsOf({1.0f, 2.0f}, {-1.0f, -2.0f})));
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
    EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace nq
