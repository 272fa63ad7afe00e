#pragma once
// The phases of each kernel, as the kernel table lists them. Internal to the engine.

#include <cstdint>

#include "engine/match_kernel.hpp"

namespace nq {

// The literal pair scan over the first n = t - m delay templates (components delay apart): every
// pair i < j once, raising countM and countM1 of both. Kept as the oracle for the faster kernels.
void referencePairScan(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                       std::int32_t* countM1, std::int32_t delay = 1);

// The literal last-template scan: template n against templates 0..n-1, raising countM of both.
void matchLastTemplate(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM);

// Template e (length m, components delay apart) against templates from..to-1: raises countM of
// each that matches and returns how many did.
std::int32_t matchExtraTemplate(const float* x, std::int32_t e, std::int32_t from, std::int32_t to, std::int32_t m,
                                float tol, std::int32_t* countM, std::int32_t delay);

// Its form for any delay: each of the delay length-m templates that have no (m+1)-th component
// (starts n..n+delay-1) against templates 0..n-1 and against each other, raising countM of both
// of each pair. Delay 1 is matchLastTemplate.
void matchExtraTemplates(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                         std::int32_t delay);

// The single-precision sum of counts[0..n-1] (each count >= 0), added in ascending order.
float sumCounts(const std::int32_t* counts, std::int32_t n);

// The table's phases, one per method; each runs its row's vector paths (vector_paths.hpp). The
// code that does each one's work records in workspace.trace that it ran.
void referencePairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                        std::int32_t* countM1, MatchWorkspace& workspace);
void gridPairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                   std::int32_t* countM1, MatchWorkspace& workspace);
void treePairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                   std::int32_t* countM1, MatchWorkspace& workspace);
// The grid or the tree, as each course suits (choice/choice.hpp).
void gridTreePairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                       std::int32_t* countM1, MatchWorkspace& workspace);
// Short courses from bitsets over value order (bitset/bitset.hpp), the others as the grid or the
// tree suits them.
void bitsetPairPhase(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                     std::int32_t* countM1, MatchWorkspace& workspace);

// The last-template scans the vector paths name.
void lastTemplateScanPortable(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                              MatchWorkspace& workspace);
void lastTemplateScanAvx2(const float* x, std::int32_t n, std::int32_t m, float tol, std::int32_t* countM,
                          MatchWorkspace& workspace);

// Whether the CPU runs the AVX2 paths, and the AVX2 paths with each 64-bit lane's popcount.
bool cpuHasAvx2();
bool cpuHasAvx512Popcount();

// The grid kernels' work: the grid's arrays and the logarithm table.
bool obtainGridWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace);
// The tree kernels' work: the tree's arrays and the logarithm table.
bool obtainTreeWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace);
// Both, the tree borrowing what it can of the grid's arrays; the tree alone where the grid would
// not fit in the work memory.
bool obtainGridTreeWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace);
// Those and the bitsets' arrays for the courses short enough for them.
bool obtainBitsetWork(std::int32_t t, std::int32_t m, MatchWorkspace& workspace);

}  // namespace nq
