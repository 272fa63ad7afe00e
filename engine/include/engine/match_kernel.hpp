#pragma once
// The kernels that count matches, and the work memory of one run. Every kernel gives the
// reference's counts to the bit; they differ only in speed and in what the CPU must have.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace nq {

struct MatchWorkspace;
struct VectorPaths;

// Counts the matches among the first n templates of x at lengths m and m + 1 (every pair i < j
// once, raising the counts of both), into countM[0..n-1] and countM1[0..n-1], which arrive zeroed.
// The templates' components are workspace.delay samples apart.
using PairPhase = void (*)(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                           std::int32_t* countM1, MatchWorkspace& workspace);

// After the pair phase: matches the length-m templates that have no (m+1)-th component (starts
// n..n+delay-1, delay = workspace.delay; one, start n, without a delay) against templates 0..n-1
// and against each other, raising countM of both of each pair.
using LastTemplateScan = void (*)(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                                  MatchWorkspace& workspace);

// How a kernel counts the pairs of a course.
enum class KernelMethod {
    reference,  // every pair
    tree,       // whole nodes of a k-d tree
    grid,       // the pairs a grid leaves as candidates
    gridTree,   // the grid or the tree, whichever suits the course
    bitset,     // short courses from bitsets, the others as gridTree
};

// One row of the kernel table.
struct MatchKernel {
    const char* name;
    KernelMethod method;
    // The vector code it runs (portable or AVX2), chosen here once for all the code below.
    const VectorPaths* paths;
    bool (*available)();  // whether this build and this CPU can run it
    // Obtains the work memory for courses of up to t samples at dimension m; false when the
    // memory cannot be had.
    bool (*obtainWork)(std::int32_t t, std::int32_t m, MatchWorkspace& workspace);
    PairPhase pairPhase;  // the last-template scan is its paths'
};

// Every kernel this build holds, the reference first and the others from slower to faster.
std::span<const MatchKernel> matchKernels();
const MatchKernel& referenceKernel();
// The row named `name`, or null.
const MatchKernel* findMatchKernel(std::string_view name);

// The kernel a run measures with: the one the build pins (NQUILLET_KERNEL), or else the fastest
// this CPU runs. The one place where a run's kernel is chosen.
const MatchKernel& chooseMatchKernel();

// What the kernel's own code recorded as it ran: each pair phase writes the name of its kernel,
// each last-template scan the name of its code path ("portable" or "avx2"), so that a test can
// see that the kernel a run chose is the one that ran. Empty until a phase runs.
struct KernelTrace {
    std::string_view pairPhase;
    std::string_view lastTemplateScan;
    // Threads that counted the last course's pairs together (the most any step of its pair phase
    // ran on): 1 for a course counted on one, 0 until a pair phase runs.
    std::int32_t courseThreads = 0;
};

// The most threads that count one course together.
inline constexpr std::int32_t kMostCourseThreads = 256;
// Courses of fewer templates than this are counted on one thread whatever courseThreads says:
// starting threads would cost them more than sharing their pairs saves (engine/course_threads.hpp
// says how it was measured).
inline constexpr std::int32_t kFewestTemplatesForCourseThreads = 20000;

// A kernel's arrays, known only inside the engine.
struct KernelWork;
struct KernelWorkDeleter {
    void operator()(KernelWork* work) const;
};

// Work memory of one run, obtained once by the front end and reused for every course.
struct MatchWorkspace {
    const MatchKernel* kernel = nullptr;
    std::unique_ptr<KernelWork, KernelWorkDeleter> work;
    KernelTrace trace;
    // Set by another thread to give up the course being measured. The grid and tree kernels look
    // at it before each template's partners (at most a few milliseconds of work apart) and then
    // return at once, with counts that mean nothing: the caller discards that course. Null, or
    // never set: the counts are the same bits as without it. The reference scan never looks.
    // Every thread that counts a course looks at it.
    const std::atomic<bool>* stop = nullptr;
    // Threads that count one course's pairs together, the calling one among them: the grid's
    // visit and the tree's build and queries are shared out among them, each thread adding into
    // arrays of its own, summed afterwards in integer arithmetic, so the counts are the same
    // whatever the number. obtainMatchWorkspace sets it to as many as it obtained memory for; a
    // caller may lower it. The reference, the bitsets and courses of fewer than
    // kFewestTemplatesForCourseThreads templates take one thread.
    std::int32_t courseThreads = 1;
    // The delay between a template's components (countTemplateMatches' argument) for the course
    // being counted: countTemplateMatches sets it before the phases run, and they read it here.
    std::int32_t delay = 1;
};

// Whether `stop` is given and set.
inline bool stopRequested(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Obtains the workspace of `kernel` for series of up to t samples at dimension m. Returns false,
// with `workspace` empty, when the kernel is not available here or the memory cannot be had.
// With courseThreads > 1 (at most kMostCourseThreads are taken), also the arrays of each further
// thread that counts a course (16 bytes per sample each, for the kernels but the reference), for
// as many as the memory allows: workspace.courseThreads says how many threads it has, at least 1.
bool obtainMatchWorkspace(std::int32_t t, std::int32_t m, const MatchKernel& kernel, MatchWorkspace& workspace,
                          std::int32_t courseThreads = 1);

}  // namespace nq
