// Every kernel against the reference: whole count arrays, sumM and result bits, over a loop of
// distribution x length x dimension x tolerance that includes ties exactly at tol, NaN and
// infinite samples, huge and subnormal magnitudes, and every special tolerance.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/entropy.hpp"
#include "engine/template_matching.hpp"
#include "kernel_outcome.hpp"
#include "series.hpp"
#include "test_support.hpp"

namespace nq {
namespace {

using testing::bits;
using testing::KernelOutcome;
using testing::Shape;

enum class Variant { plain, nanSamples, infiniteSamples, huge, subnormal };

std::vector<float> makeInput(Shape shape, Variant variant, std::int32_t t, std::uint64_t seed) {
    std::vector<float> x = testing::makeSeries(shape, t, seed);
    testing::SeriesGenerator g(seed + 1000);
    for (float& v : x) {
        switch (variant) {
            case Variant::plain: break;
            case Variant::nanSamples:
                if (g.next() % 7 == 0) v = std::numeric_limits<float>::quiet_NaN();
                break;
            case Variant::infiniteSamples:
                if (g.next() % 7 == 0) v = g.next() % 2 ? INFINITY : -INFINITY;
                break;
            case Variant::huge: v *= 1e37f; break;
            case Variant::subnormal: v *= 1e-41f; break;
        }
    }
    return x;
}

std::vector<float> tolerancesFor(const std::vector<float>& x) {
    const float sd = testing::standardDeviation(x);
    return {0.2f * sd, 0.5f * sd, 1.0f, 2.0f, 0.0f, -0.0f, -1.0f,
            std::numeric_limits<float>::quiet_NaN(), INFINITY, 1e-45f, FLT_MAX};
}

// The tolerance itself as r, with a scale value of 1.
KernelOutcome run(MatchKernel kernel, const std::vector<float>& x, std::int32_t m, float tol) {
    return testing::runKernel(kernel, x, m, tol, 1.0f);
}

TEST(Kernels, TheFastestAvailableIsTheOneThatRuns) {
#if defined(NQUILLET_TESTS_EXPECT_AVX2)
    const MatchKernel expected = __builtin_cpu_supports("avx2") ? MatchKernel::windowedAvx2 : MatchKernel::windowed;
#else
    const MatchKernel expected = MatchKernel::windowed;
#endif
    EXPECT_EQ(fastestMatchKernel(), expected);
    testing::Engine engine;
    ASSERT_TRUE(obtainMatchWorkspace(10, 2, fastestMatchKernel(), engine.workspace));
    EXPECT_EQ(engine.workspace.kernel, expected);
}

TEST(Kernels, GiveTheReferenceCountsAndBitsOnEveryInput) {
    const Shape shapes[] = {Shape::gaussian, Shape::ar1, Shape::randomWalk, Shape::integers, Shape::constantStretches};
    const Variant variants[] = {Variant::plain, Variant::nanSamples, Variant::infiniteSamples, Variant::huge,
                                Variant::subnormal};
    const std::int32_t lengths[] = {2, 3, 4, 5, 7, 8, 9, 11, 15, 16, 17, 24, 31, 33, 64, 65, 130};
    const std::int32_t dimensions[] = {2, 3, 5, 7, 8, 10};
    std::uint64_t seed = 0;
    int compared = 0;
    for (MatchKernel kernel : testing::availableKernels()) {
        if (kernel == MatchKernel::reference) continue;
        for (Shape shape : shapes) {
            for (Variant variant : variants) {
                for (std::int32_t t : lengths) {
                    const std::vector<float> x = makeInput(shape, variant, t, ++seed);
                    for (std::int32_t m : dimensions) {
                        if (t < m) continue;
                        for (float tol : tolerancesFor(x)) {
                            const KernelOutcome want = run(MatchKernel::reference, x, m, tol);
                            const KernelOutcome got = run(kernel, x, m, tol);
                            const std::string where = std::string(matchKernelName(kernel)) + " shape " +
                                                      std::to_string(static_cast<int>(shape)) + " variant " +
                                                      std::to_string(static_cast<int>(variant)) + " t " +
                                                      std::to_string(t) + " m " + std::to_string(m) + " tol " +
                                                      std::to_string(tol);
                            ASSERT_EQ(got.countM, want.countM) << where;
                            ASSERT_EQ(got.countM1, want.countM1) << where;
                            ASSERT_EQ(bits(got.sumM), bits(want.sumM)) << where;
                            ASSERT_EQ(got.sampleEntropy, want.sampleEntropy) << where;
                            ASSERT_EQ(got.approximateEntropy, want.approximateEntropy) << where;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(Kernels, AgreeOnLongCoursesWithTiesAtTheTolerance) {
    // Integer samples with whole-number tolerances put many differences exactly at tol.
    for (MatchKernel kernel : testing::availableKernels()) {
        for (std::int32_t t : {1000, 2003}) {
            for (Shape shape : {Shape::integers, Shape::randomWalk, Shape::ar1}) {
                const std::vector<float> x = testing::makeSeries(shape, t, static_cast<std::uint64_t>(t));
                for (float tol : {1.0f, 2.0f, 3.0f, 0.2f * testing::standardDeviation(x)}) {
                    const KernelOutcome want = run(MatchKernel::reference, x, 2, tol);
                    const KernelOutcome got = run(kernel, x, 2, tol);
                    ASSERT_EQ(got.countM, want.countM) << matchKernelName(kernel) << " t " << t << " tol " << tol;
                    ASSERT_EQ(got.countM1, want.countM1) << matchKernelName(kernel) << " t " << t << " tol " << tol;
                    ASSERT_EQ(got.approximateEntropy, want.approximateEntropy);
                    ASSERT_EQ(got.sampleEntropy, want.sampleEntropy);
                }
            }
        }
    }
}

}  // namespace
}  // namespace nq
