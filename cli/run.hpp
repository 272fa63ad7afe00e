#pragma once

#include "engine/match_kernel.hpp"

namespace nq {

// What a run measured with: the kernel it obtained its workspace for, and what that kernel's
// own phases recorded as they ran.
struct RunReport {
    const MatchKernel* kernel = nullptr;
    KernelTrace trace;
};

// One whole run: scan the arguments, load, measure every course with the kernel the engine
// chooses, write the results. Returns the exit status: 0 for a finished run or a usage message,
// 1 when a file or memory fails (standard output for a usage message included), or when the
// output would replace the input. `report`, when given, receives the kernel of a run that measured.
int runTool(int argc, const char* const* argv, RunReport* report = nullptr);

// The same run, measured with `kernel`.
int runToolWith(const MatchKernel& kernel, int argc, const char* const* argv, RunReport* report = nullptr);

}  // namespace nq
