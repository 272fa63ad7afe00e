#pragma once
// The kernel table as the parameter of the tests that run on every kernel: one instantiation
// per table, tests named by the kernel ("grid_avx2"), and a SKIP line for a kernel this CPU
// cannot run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/match_kernel.hpp"

namespace nq {

inline void PrintTo(const MatchKernel* kernel, std::ostream* out) { *out << kernel->name; }

namespace test {

inline std::vector<const MatchKernel*> everyKernel() {
    std::vector<const MatchKernel*> kernels;
    for (const MatchKernel& kernel : matchKernels()) kernels.push_back(&kernel);
    return kernels;
}

// Every kernel but the reference: the ones compared with it.
inline std::vector<const MatchKernel*> fastKernels() {
    std::vector<const MatchKernel*> kernels = everyKernel();
    std::erase(kernels, &referenceKernel());
    return kernels;
}

// The kernels that count with the grid, the tree, or either as a course suits: those that share
// a course out among threads and look at the stop flag.
inline std::vector<const MatchKernel*> gridOrTreeKernels() {
    std::vector<const MatchKernel*> kernels = everyKernel();
    std::erase_if(kernels, [](const MatchKernel* kernel) {
        const KernelMethod method = kernel->method;
        return method != KernelMethod::grid && method != KernelMethod::tree && method != KernelMethod::gridTree;
    });
    return kernels;
}

// A test-name part: the kernel's name with its dashes as underscores.
inline std::string nameOf(const MatchKernel* kernel) {
    std::string name = kernel->name;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

inline std::string kernelTestName(const ::testing::TestParamInfo<const MatchKernel*>& info) {
    return nameOf(info.param);
}

inline const MatchKernel& kernelOf(const MatchKernel* kernel) { return *kernel; }
template <typename Case>
const MatchKernel& kernelOf(const std::tuple<Case, const MatchKernel*>& param) {
    return *std::get<1>(param);
}

// The kernel a run of this build must choose, worked out here rather than asked of the engine:
// the one the build pins, or the fastest this CPU runs.
inline std::string expectedRunKernel() {
#if defined(NQUILLET_PINNED_KERNEL)
    return NQUILLET_PINNED_KERNEL;
#elif defined(NQUILLET_AVX2)
    if (!__builtin_cpu_supports("avx2")) return "bitset";
    const bool lanePopcount = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                              __builtin_cpu_supports("avx512vpopcntdq");
    return lanePopcount ? "bitset-avx512" : "bitset-avx2";
#else
    return "bitset";
#endif
}

// Whether the trace shows the code that `kernel`'s own phases must run: its pair phase (one of
// the methods it chooses from, for the kernels that choose per course) and its last-template
// scan, as written here rather than asked of the table. A new kernel adds its row.
inline ::testing::AssertionResult ranItsOwnPhases(const MatchKernel& kernel, const KernelTrace& trace) {
    using Phases = std::pair<std::vector<std::string_view>, std::string_view>;
    const std::map<std::string_view, Phases> ownPhases = {
        {"reference", {{"reference"}, "portable"}},
        {"tree", {{"tree"}, "portable"}},
        {"grid", {{"grid"}, "portable"}},
        {"grid-tree", {{"grid", "tree", "grid-and-tree"}, "portable"}},
        {"bitset", {{"bitset", "grid", "tree", "grid-and-tree"}, "portable"}},
        {"tree-avx2", {{"tree-avx2"}, "avx2"}},
        {"grid-avx2", {{"grid-avx2"}, "avx2"}},
        {"grid-tree-avx2", {{"grid-avx2", "tree-avx2", "grid-and-tree-avx2"}, "avx2"}},
        {"bitset-avx2", {{"bitset-avx2", "grid-avx2", "tree-avx2", "grid-and-tree-avx2"}, "avx2"}},
        {"bitset-avx512", {{"bitset-avx512", "grid-avx2", "tree-avx2", "grid-and-tree-avx2"}, "avx2"}},
    };
    const auto own = ownPhases.find(kernel.name);
    if (own == ownPhases.end()) return ::testing::AssertionFailure() << "no phases listed for " << kernel.name;
    const std::vector<std::string_view>& pairPhases = own->second.first;
    if (std::find(pairPhases.begin(), pairPhases.end(), trace.pairPhase) != pairPhases.end() &&
        trace.lastTemplateScan == own->second.second) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the " << kernel.name << " kernel ran the pair phase \""
                                         << trace.pairPhase << "\" and the last-template scan \""
                                         << trace.lastTemplateScan << "\"; its own are \"" << pairPhases.front()
                                         << "\" and \"" << own->second.second << "\"";
}

// A test on one kernel of the table, with a parameter that is the kernel or holds it.
template <typename Param = const MatchKernel*>
class KernelTest : public ::testing::TestWithParam<Param> {
protected:
    const MatchKernel& kernel() const { return kernelOf(this->GetParam()); }

    void SetUp() override {
        if (!kernel().available()) {
            std::printf("SKIP %s: this CPU cannot run the %s kernel\n",
                        ::testing::UnitTest::GetInstance()->current_test_info()->name(), kernel().name);
            GTEST_SKIP();
        }
    }
};

}  // namespace test
}  // namespace nq
