// Whole runs of the run sequence, in process: every kernel of the table gives the result files
// the repository keeps, byte for byte, and a run measures with the kernel it chose.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/run.hpp"
#include "tests/support/kernel_param.hpp"
#include "tests/support/scratch_folder.hpp"
#include "tests/support/whole_runs.hpp"

namespace nq {
namespace {

// Set by the build, so the tests find their inputs from any working directory.
const std::filesystem::path kSource = NQ_SOURCE_DIR;

// Gives an empty string when the file cannot be opened, so a caller must rule that out before
// trusting a comparison.
std::string bytesOf(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using Scratch = test::ScratchFolder;

// Runs `run` with `kernel` (or, without one, as the executable does) into `output`.
int runWhole(const test::WholeRun& run, const std::filesystem::path& output, const MatchKernel* kernel,
             RunReport& report) {
    // argv points into these strings, so the vector must stay unchanged until the run returns.
    const std::vector<std::string> arguments =
        test::wholeRunArguments(run, (kSource / run.input).string(), output.string());
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    const int argc = static_cast<int>(argv.size());
    return kernel ? runToolWith(*kernel, argc, argv.data(), &report) : runTool(argc, argv.data(), &report);
}

std::vector<test::WholeRun> keptRuns() { return test::readWholeRuns((kSource / "tests/fixtures/whole-runs.txt").string()); }

// An unreadable list reads as no runs, and the loop over them below would then pass without
// running anything.
TEST(WholeRuns, AreListed) { EXPECT_GE(keptRuns().size(), 4u); }

using WholeRunsOn = test::KernelTest<>;

TEST_P(WholeRunsOn, GiveTheKeptResultFiles) {
    Scratch scratch;
    for (const test::WholeRun& run : keptRuns()) {
        SCOPED_TRACE(run.input + " -> " + run.result);
        RunReport report;
        ASSERT_EQ(runWhole(run, scratch / "out.res", &kernel(), report), 0);
        // Compares addresses: the report must point at the table's own entry.
        EXPECT_EQ(report.kernel, &kernel());
        // All kernels must give the same bytes, so the file alone could not reveal that another
        // kernel had done the work.
        EXPECT_TRUE(test::ranItsOwnPhases(kernel(), report.trace));
        const std::string want = bytesOf(kSource / "tests/fixtures" / run.result);
        ASSERT_FALSE(want.empty());
        // Compared inside EXPECT_TRUE so that a failure does not print both files in full.
        EXPECT_TRUE(bytesOf(scratch / "out.res") == want) << "the result file differs from the kept one";
    }
}

// One test per kernel; kernelTestName turns dashes into underscores because test names may not
// contain dashes.
INSTANTIATE_TEST_SUITE_P(Table, WholeRunsOn, ::testing::ValuesIn(test::everyKernel()), test::kernelTestName);

TEST(RunSequence, MeasuresWithTheKernelItChoseAndSaysWhich) {
    Scratch scratch;
    const test::WholeRun run = keptRuns().at(0);
    RunReport report;
    // The null kernel sends runWhole through runTool, which makes its own choice.
    ASSERT_EQ(runWhole(run, scratch / "out.res", nullptr, report), 0);
    ASSERT_NE(report.kernel, nullptr);
    // The expected name is worked out in the test support from build macros and CPU features, so a
    // wrong choice by the engine cannot confirm itself.
    EXPECT_EQ(report.kernel->name, test::expectedRunKernel());
    EXPECT_TRUE(test::ranItsOwnPhases(*report.kernel, report.trace));
    EXPECT_TRUE(bytesOf(scratch / "out.res") == bytesOf(kSource / "tests/fixtures" / run.result));
}

}  // namespace
}  // namespace nq
