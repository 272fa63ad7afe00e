// Makes the whole-run fixtures: tests/fixtures/mixed-courses.tc, a few hundred courses of mixed
// kinds and scale values, and the result file of every run that tests/fixtures/whole-runs.txt
// lists, measured with the reference kernel. Every other kernel this CPU runs must give the same
// bytes, or nothing is kept. Deterministic: run again, the bytes are the same.
//
// Usage: make_whole_run_fixtures SOURCE_FOLDER OUTPUT_FOLDER
//   (OUTPUT_FOLDER = SOURCE_FOLDER/tests/fixtures renews the kept files)

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "cli/run.hpp"
#include "engine/match_kernel.hpp"
#include "io/time_course_file.hpp"
#include "synthetic/courses.hpp"
#include "tests/support/whole_runs.hpp"

namespace {

using nq::synthetic::Shape;

constexpr std::int32_t kCourses = 320;
constexpr std::int32_t kLength = 160;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Course k: one of ten kinds, with one of eight kinds of scale value, so that every pairing of
// the two occurs four times with different samples.
std::vector<float> course(std::int32_t k) {
    const auto seed = static_cast<std::uint64_t>(k) + 1;
    nq::synthetic::SeriesGenerator g(seed * 7919);
    auto shaped = [&](Shape shape) { return nq::synthetic::makeSeries(shape, kLength, seed); };
    std::vector<float> x;
    switch (k % 10) {
        case 0: x = shaped(Shape::ar1); break;
        case 1: x = shaped(Shape::randomWalk); break;
        case 2: x = shaped(Shape::gaussian); break;
        case 3: x = shaped(Shape::integers); break;
        case 4: x = shaped(Shape::constantStretches); break;
        case 5: x.assign(kLength, static_cast<float>(k)); break;
        case 6:  // about one sample in ten missing
            x = shaped(Shape::ar1);
            for (float& v : x) {
                if (g.next() % 10 == 0) v = kNaN;
            }
            break;
        case 7:  // a few infinite samples of either sign
            x = shaped(Shape::randomWalk);
            for (float& v : x) {
                if (g.next() % 16 == 0) v = g.next() % 2 ? INFINITY : -INFINITY;
            }
            break;
        case 8:  // every other sample missing
            x = shaped(Shape::gaussian);
            for (std::size_t i = 1; i < x.size(); i += 2) x[i] = kNaN;
            break;
        default:  // integers with a missing stretch
            x = shaped(Shape::integers);
            for (std::size_t i = 40; i < 60; ++i) x[i] = kNaN;
            break;
    }
    return x;
}

float scaleOf(std::int32_t k, const std::vector<float>& x) {
    const float sd = nq::synthetic::standardDeviation(x);
    switch (k / 10 % 8) {
        case 0: return sd;
        case 1: return 0.0f;
        case 2: return kNaN;
        case 3: return 1.0f;  // with -r 1, integer courses match at differences of exactly 1
        case 4: return 2.0f * sd;
        case 5: return -sd;
        case 6: return INFINITY;
        default: return 1e-40f;
    }
}

bool writeMixedCourses(const std::string& name) {
    std::vector<float> scales;
    std::vector<float> samples;
    for (std::int32_t k = 0; k < kCourses; ++k) {
        const std::vector<float> x = course(k);
        scales.push_back(scaleOf(k, x));
        samples.insert(samples.end(), x.begin(), x.end());
    }
    return nq::writeTimeCourses(name, kCourses, kLength, scales.data(), samples.data());
}

int run(const nq::MatchKernel& kernel, const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    return nq::runToolWith(kernel, static_cast<int>(argv.size()), argv.data());
}

std::string bytesOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_whole_run_fixtures SOURCE_FOLDER OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const std::filesystem::path output = argv[2];
    if (!writeMixedCourses((output / "mixed-courses.tc").string())) return 1;

    const auto runs = nq::test::readWholeRuns((source / "tests/fixtures/whole-runs.txt").string());
    if (runs.empty()) {
        std::fprintf(stderr, "make_whole_run_fixtures: no runs listed in %s\n",
                     (source / "tests/fixtures/whole-runs.txt").c_str());
        return 1;
    }
    for (const nq::test::WholeRun& wholeRun : runs) {
        // Inputs made here are read from where they were just written.
        const std::filesystem::path listed = wholeRun.input;
        const std::string input = listed.parent_path() == "tests/fixtures" ? (output / listed.filename()).string()
                                                                             : (source / listed).string();
        const std::string result = (output / wholeRun.result).string();
        if (run(nq::referenceKernel(), nq::test::wholeRunArguments(wholeRun, input, result)) != 0) return 1;
        const std::string want = bytesOf(result);
        for (const nq::MatchKernel& kernel : nq::matchKernels()) {
            if (&kernel == &nq::referenceKernel() || !kernel.available()) continue;
            const std::string other = result + "." + kernel.name;
            const int status = run(kernel, nq::test::wholeRunArguments(wholeRun, input, other));
            const bool same = status == 0 && bytesOf(other) == want;
            std::filesystem::remove(other);
            if (!same) {
                std::fprintf(stderr, "make_whole_run_fixtures: the %s kernel differs from the reference on %s\n",
                             kernel.name, wholeRun.result.c_str());
                std::filesystem::remove(result);
                return 1;
            }
        }
        std::printf("%s\n", wholeRun.result.c_str());
    }
    return 0;
}
