#pragma once

namespace nq {

// One whole run: scan the arguments, load, measure every course, write the results.
// Returns the exit status: 0 for a finished run or a usage message, 1 when a file or memory fails
// (standard output for a usage message included), or when the output would replace the input.
int runTool(int argc, const char* const* argv);

}  // namespace nq
