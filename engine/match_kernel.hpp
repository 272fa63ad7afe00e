#pragma once
// Which pair scan counts the matches, and the work memory the faster ones need.

#include <cstdint>
#include <memory>

namespace nq {

enum class MatchKernel {
    reference,     // the literal scan over every pair: the oracle
    windowed,      // visits only pairs that can match; portable C++
    windowedAvx2,  // the same plan, candidates checked 8 at a time with AVX2
};

// The fastest kernel this build and this CPU can run.
MatchKernel fastestMatchKernel();
bool matchKernelAvailable(MatchKernel kernel);
const char* matchKernelName(MatchKernel kernel);

// Consecutive sorted positions [first, end) that share their candidate partners: each position p
// of the group is compared with positions (p, ownEnd) and [nextLo, nextHi).
struct PositionGroup {
    std::int32_t first;
    std::int32_t end;
    std::int32_t ownEnd;
    std::int32_t nextLo;
    std::int32_t nextHi;
};

// Work memory of one run, obtained once by the front end and reused for every course: the
// windowed plan's arrays (for series of up to t samples) and ln(k + 1) for k = 0..t,
// computed once with the same std::log the reference calls for every term.
struct MatchWorkspace {
    MatchKernel kernel = MatchKernel::reference;
    std::int32_t storedComponents = 0;  // template components kept side by side: min(m + 1, 8)
    std::int32_t padded = 0;            // length of each per-position array
    std::unique_ptr<double[]> logOnePlus;
    std::unique_ptr<float[]> components;  // storedComponents arrays of `padded` floats
    std::unique_ptr<std::int32_t[]> order;       // template index at each sorted position
    std::int32_t cellCapacity = 0;               // grid cells the plan may use
    std::unique_ptr<std::int32_t[]> cellStart;   // first sorted position of each grid cell
    std::unique_ptr<PositionGroup[]> groups;     // one per occupied grid cell, and one for the rest
    std::unique_ptr<std::int32_t[]> tallies;     // per position: row and column counts at m and m + 1
};

// Obtains the workspace of `kernel` for series of t samples at dimension m. The reference kernel
// needs nothing. Returns false, with `workspace` empty, when the memory cannot be had.
bool obtainMatchWorkspace(std::int32_t t, std::int32_t m, MatchKernel kernel, MatchWorkspace& workspace);

}  // namespace nq
