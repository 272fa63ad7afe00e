#include "cli/command_line.hpp"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "cli/help_screen.hpp"

namespace nq {

std::int32_t parseInteger(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

float parseDecimal(const char* text) {
    const double value = std::strtod(text, nullptr);
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        // Beyond the largest float: below the midpoint to 2^128 it rounds down to FLT_MAX, from the
        // midpoint on (a tie goes to the even neighbour, infinity) up to infinity.
        const float magnitude = std::fabs(value) < 0x1.ffffffp+127 ? FLT_MAX : INFINITY;
        return std::signbit(value) ? -magnitude : magnitude;
    }
    return static_cast<float>(value);
}

ScanOutcome scanArguments(int argc, const char* const* argv, RunSettings& settings) {
    const RunSettings start;
    settings.s = start.s;
    settings.t = start.t;
    settings.m = start.m;
    if (argc < 2) return {ScanOutcome::Kind::notEnoughParameters, {}};

    settings.verbosity = start.verbosity;
    settings.inputName = start.inputName;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // A bare name ends the scan; it and everything after it are ignored.
        if (argument[0] != '-') break;
        const char option = argument[1];
        if (option == '?') return {ScanOutcome::Kind::help, {}};
        switch (option) {
            case 'd':
            case 'i':
            case 'o':
            case 'r':
            case 's':
            case 't':
            case 'v':
                break;
            default:
                return {ScanOutcome::Kind::unrecognizedOption, argument};
        }
        // The next argument is the value whatever it looks like, even when it begins with "-".
        if (i + 1 >= argc) return {ScanOutcome::Kind::unrecognizedOption, argument};
        const char* value = argv[++i];
        switch (option) {
            case 'd': settings.m = parseInteger(value); break;
            case 'i': settings.inputName = value; break;
            case 'o': settings.outputName = value; break;
            case 'r': settings.r = parseDecimal(value); break;
            case 's': settings.s = parseInteger(value); break;
            case 't': settings.t = parseInteger(value); break;
            case 'v': settings.verbosity = parseInteger(value); break;
        }
    }
    if (settings.inputName.empty()) return {ScanOutcome::Kind::noDataFile, {}};
    return {ScanOutcome::Kind::run, {}};
}

bool parseCommandLine(int argc, const char* const* argv, RunSettings& settings, int& usageStatus) {
    usageStatus = 0;
    const ScanOutcome outcome = scanArguments(argc, argv, settings);
    Listing listing;
    switch (outcome.kind) {
        case ScanOutcome::Kind::run:
            return true;
        case ScanOutcome::Kind::help:
            break;
        case ScanOutcome::Kind::notEnoughParameters:
            printNotEnoughParameters(listing);
            break;
        case ScanOutcome::Kind::unrecognizedOption:
            printUnrecognizedOption(listing, outcome.argument);
            break;
        case ScanOutcome::Kind::noDataFile:
            printNoDataFile(listing);
            break;
    }
    printHelpScreen(listing);
    // A help screen that never reached the user is a failure, not a usage message shown.
    if (!finishListing(listing)) usageStatus = 1;
    return false;
}

}  // namespace nq
