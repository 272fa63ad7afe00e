#pragma once
// The threads that count one course's pairs together. Internal to the engine.
//
// A step's work is cut into pieces (ranges of positions, or subtrees) that the threads take one
// at a time from a shared counter, so that every piece is done once however many threads the
// system gives and however unevenly the machine runs them. Each thread adds into arrays of its
// own (the grid's columns, the tree's credits), which are summed afterwards in integer
// arithmetic: any split gives the counts of one thread, so the same bits.
//
// The threshold (kFewestTemplatesForCourseThreads): a thread starts and joins in about 25 us
// here, but a step that starts them costs a short course more than that (idle cores wake slowly
// under the hypervisor). On the development machine (AMD EPYC of the Zen 5 generation, AVX2,
// shared), white noise at m = 2, r = 0.2 measured whole (bench/match_bench,
// "CourseThreads/T/THREADS") takes as long or longer on 2 or 4 threads than on 1 up to about
// 16000 templates (8000: up to 1.7 times as long on 4), and from about 20000 on less (24000 and
// 32000: 1.2 to 1.9 times faster on 4). Courses that short are mostly the bitsets' or the grid's
// few pairs, which leave no time to save.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "engine/match_kernel.hpp"

namespace nq {

// Pieces each thread takes on average: enough that a slow thread (the machine is shared) leaves
// little for the others to wait for, few enough that taking one costs nothing.
inline constexpr std::int32_t kPiecesPerThread = 64;

// What the threads of one course need beyond the arrays of the method's own, which the first
// uses. Obtained with the workspace, for courses of up to the workspace's samples.
struct CourseThreadWork {
    std::int32_t threads = 1;  // threads with arrays here, the first counted
    // Courses of fewer templates are counted on one thread: kFewestTemplatesForCourseThreads, which
    // the benchmark lowers to time the threads on short courses.
    std::int32_t fewestTemplates = kFewestTemplatesForCourseThreads;
    std::int64_t stride = 0;   // entries of each of a thread's four arrays
    // Per thread but the first: four arrays of `stride` entries (the grid's columns at m and
    // m + 1 in the first two, the tree's four credit arrays), each read and written only by it.
    std::unique_ptr<std::unique_ptr<std::int32_t[]>[]> tallies;
    std::unique_ptr<std::int32_t[]> pieceStart;  // kPiecesPerThread * threads + 1 piece bounds
    std::int32_t* tallyOf(std::int32_t thread) const { return tallies[thread - 1].get(); }
};

// The arrays for `threads` threads (at most kMostCourseThreads) over courses of up to t
// samples at dimension m, for as many threads as the memory allows, at least 1.
void obtainCourseThreadWork(std::int32_t t, std::int32_t m, std::int32_t threads, CourseThreadWork& work);

// Threads to count a course of n templates on: one for short courses, else as many as asked and
// with arrays.
inline std::int32_t courseThreadsFor(std::int32_t n, std::int32_t asked, const CourseThreadWork* work) {
    if (work == nullptr || n < work->fewestTemplates) return 1;
    return std::clamp(asked, 1, work->threads);
}

// Positions from which the sums over the threads' arrays go on the threads too: below, they take
// less time (about 10 ns a position) than starting the threads.
inline constexpr std::int32_t kFewestForThreadedSums = std::int32_t{1} << 18;

// The next piece of `count`, or false when all are taken.
struct SharedPieces {
    std::int32_t count = 0;
    std::atomic<std::int32_t> next{0};
    bool take(std::int32_t& piece) {
        piece = next.fetch_add(1, std::memory_order_relaxed);
        return piece < count;
    }
};

// Runs body(thread) on up to `threads` threads, the calling one as thread 0; the others are
// numbered in the order started, and the first the system refuses ends the starting (the body's
// pieces then fall to fewer threads). Returns how many ran, all of them finished: only those
// threads' arrays hold counts. The body must not throw.
template <typename Body>
std::int32_t runCourseThreads(std::int32_t threads, const Body& body) {
    threads = std::clamp(threads, 1, kMostCourseThreads);
    std::thread others[kMostCourseThreads];
    std::int32_t started = 1;
    for (; started < threads; ++started) {
        try {
            others[started] = std::thread([&body, thread = started] { body(thread); });
        } catch (const std::system_error&) {
            break;
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    body(0);
    for (std::int32_t thread = 1; thread < started; ++thread) others[thread].join();
    return started;
}

}  // namespace nq
