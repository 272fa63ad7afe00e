// Fixed inputs with their result bits, checked in every build (Debug, Release, -march=native,
// sanitizers): if all pass, all builds give the same bytes. The expected bits must never change.

#include <gtest/gtest.h>

#include "engine/entropy.hpp"
#include "synthetic/courses.hpp"
#include "tests/support/kernel_param.hpp"
#include "tests/support/test_support.hpp"

namespace nq {
namespace {

using synthetic::Shape;
using test::bits;

struct GoldenRow {
    Shape shape;
    std::int32_t t;
    std::int32_t m;
    float r;
    std::uint64_t seed;
    std::uint32_t sampleEntropy;
    std::uint32_t approximateEntropy;
};

const GoldenRow kGolden[] = {
    {Shape::gaussian, 300, 2, 0.2f, 1, 0x401B98D2u, 0x3F911D2Cu},
    {Shape::gaussian, 1000, 3, 0.15f, 2, 0x4025B68Bu, 0x3EAA1DE0u},
    {Shape::ar1, 600, 2, 0.2f, 3, 0x3FF96369u, 0x3FB96548u},
    {Shape::ar1, 600, 3, 0.5f, 4, 0x3F8A7A61u, 0x3F7F0DA0u},
    {Shape::randomWalk, 500, 2, 0.2f, 5, 0x3EC44391u, 0x3ED8BCA8u},
    {Shape::integers, 700, 2, 0.2f, 6, 0x4005D777u, 0x3FD3C618u},
    {Shape::constantStretches, 400, 2, 0.2f, 7, 0x3E3DCD10u, 0x3ED52448u},
    {Shape::gaussian, 257, 5, 0.6f, 8, 0x3F7BC978u, 0x3E851850u},
    // Past 1000 templates, where the bitsets still count with AVX2 at m = 5 or where a fifth of
    // the samples lie within tol, and at the longest course they take; and a short course.
    {Shape::ar1, 1500, 5, 0.3f, 9, 0x3FCB5863u, 0x3E4E1DE0u},
    {Shape::integers, 2000, 3, 0.5f, 10, 0x3FB19923u, 0x3FABF7A4u},
    {Shape::gaussian, 200, 2, 0.2f, 11, 0x40187CF9u, 0x3F561F78u},
};

using Golden = test::KernelTest<>;

TEST_P(Golden, EveryBuildGivesTheSameBits) {
    for (const GoldenRow& row : kGolden) {
        const auto x = synthetic::makeSeries(row.shape, row.t, row.seed);
        auto [counts, workspace] = test::engineFor(row.t, row.m, kernel());
        const CourseEntropy e =
            measureTimeCourse(x.data(), row.t, row.m, row.r, synthetic::standardDeviation(x), counts, workspace);
        EXPECT_EQ(bits(e.sampleEntropy), row.sampleEntropy) << "seed " << row.seed << ": " << e.sampleEntropy;
        EXPECT_EQ(bits(e.approximateEntropy), row.approximateEntropy)
            << "seed " << row.seed << ": " << e.approximateEntropy;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Golden, ::testing::ValuesIn(test::everyKernel()), test::kernelTestName);

}  // namespace
}  // namespace nq
