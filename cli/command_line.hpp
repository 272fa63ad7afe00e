#pragma once
// The argument scan: options -? -d -i -o -r -s -t -v, each judged by its second character.

#include <cstdint>
#include <string>

#include "cli/run_settings.hpp"

namespace nq {

struct ScanOutcome {
    enum class Kind {
        run,                 // the settings name an input file
        help,                // -? was given
        notEnoughParameters, // no argument at all
        unrecognizedOption,  // `argument` is an unknown option, or one whose value is missing
        noDataFile,          // the scan ended without -i
    };
    Kind kind = Kind::run;
    std::string argument;
};

// Scans argv[1..argc-1] into `settings` and says how the run goes on; prints nothing.
ScanOutcome scanArguments(int argc, const char* const* argv, RunSettings& settings);

// Scans the arguments; on every outcome but `run` prints its message and the help screen, with
// their waits for Enter, and returns false: the run then ends with `usageStatus`, 0, or 1 when
// standard output could not be written (reported in one line on standard error).
bool parseCommandLine(int argc, const char* const* argv, RunSettings& settings, int& usageStatus);

// Text to number as atoi and atof convert it (leading white space skipped, the longest valid
// prefix used, 0 when there is none), but defined for any text: integers saturate at the
// int32 range, and decimals beyond the float range round to the float's largest value or to
// infinity as a conversion from double would.
std::int32_t parseInteger(const char* text);
float parseDecimal(const char* text);

}  // namespace nq
