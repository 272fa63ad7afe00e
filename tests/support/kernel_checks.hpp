#pragma once
// What the kernel tests and the counting-method tests both check with: a kernel against the
// reference on one course, the vector paths to run, and the grid's AVX2 visitors one form each.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ios>
#include <utility>
#include <vector>

#include "engine/grid/grid.hpp"
#include "engine/kernel_phases.hpp"
#include "engine/match_kernel.hpp"
#include "engine/vector_paths.hpp"
#include "tests/support/kernel_outcome.hpp"

namespace nq {

// The tolerance itself as r, with a scale value of 1; on a difference, both outcomes in full.
inline ::testing::AssertionResult sameAsTheReference(const MatchKernel& kernel, const std::vector<float>& x,
                                                     std::int32_t m, float tol) {
    const test::KernelOutcome want = test::outcomeOf(referenceKernel(), x, m, tol, 1.0f);
    const test::KernelOutcome got = test::outcomeOf(kernel, x, m, tol, 1.0f);
    if (got == want) return ::testing::AssertionSuccess();
    test::printOutcome(stdout, kernel.name, got);
    test::printOutcome(stdout, "reference", want);
    return ::testing::AssertionFailure() << kernel.name << " differs from the reference at t " << x.size() << " m "
                                         << m << " tol " << tol << " (" << std::hexfloat << tol << ")";
}

// The vector paths this build and this CPU run.
inline std::vector<const VectorPaths*> pathsHere() {
    std::vector<const VectorPaths*> forms{&kPortablePaths};
#if defined(NQUILLET_AVX2)
    if (cpuHasAvx2()) forms.push_back(&kAvx2Paths);
#endif
    return forms;
}

#if defined(NQUILLET_AVX2)
inline void visitNarrow(const GridPlan& plan) { visitGridAvx2Form(plan, GridVisitForm::narrow); }
inline void visitWideShort(const GridPlan& plan) { visitGridAvx2Form(plan, GridVisitForm::wideShort); }
inline void visitWide(const GridPlan& plan) { visitGridAvx2Form(plan, GridVisitForm::wide); }
#endif

// Every grid visitor this build and this CPU run, by name.
inline std::vector<std::pair<const char*, void (*)(const GridPlan&)>> gridVisitorsHere() {
    std::vector<std::pair<const char*, void (*)(const GridPlan&)>> visitors = {{"portable", visitGridPortable}};
#if defined(NQUILLET_AVX2)
    if (cpuHasAvx2()) {
        visitors.insert(visitors.end(), {{"4 lanes", visitNarrow}, {"8 lanes, short", visitWideShort},
                                         {"8 lanes", visitWide}});
    }
#endif
    return visitors;
}

}  // namespace nq
