/*
 * Turns the command lines of the two NIfTI commands into checked settings without opening a file.
 * Both scanners go through scanArguments, then require an exact number of file names, which
 * callers can index without checking again. The first problem found is reported through
 * usageError, and its status is handed back for the caller to return.
 */
#include "datatool/commands/nifti_arguments.hpp"

#include <string>

namespace nq::data {

int scanPackNiftiArguments(const Arguments& arguments, PackNiftiArguments& scanned) {
    ParsedArguments& parsed = scanned.parsed;
    const std::string problem = scanArguments(arguments, {}, {"--mask", "--scale", "--missing", "--voxels-out"}, parsed);
    // Two failures share this exit: a problem from the scan is passed on, while a wrong number of
    // files, which leaves `problem` empty, shows the whole usage.
    if (!problem.empty() || parsed.files.size() != 2) {
        return usageError(problem.empty() ? "pack-nifti takes [--mask MASK] [--scale sd|sd1|one] "
                                            "[--missing refuse|drop|keep] [--voxels-out FILE] IMAGE TIMECOURSES"
                                          : "pack-nifti: " + problem);
    }
    // An option left out goes through the same parser as a given one, by way of its default word.
    const auto scale = parseScaleRule(parsed.value("--scale", "sd"));
    if (!scale) return usageError(std::string("--scale takes ") + kScaleRuleChoices);
    const auto missing = parseMissingRule(parsed.value("--missing", "refuse"));
    if (!missing) return usageError("--missing takes refuse, drop or keep");
    const std::string sidecar = parsed.value("--voxels-out", "");
    // Leaving the option out is fine, but giving it an empty name is not. A sidecar named like
    // TIMECOURSES would put two outputs in one file.
    if (parsed.has("--voxels-out") && (sidecar.empty() || sidecar == parsed.files[1])) {
        return usageError("--voxels-out takes a FILE other than TIMECOURSES");
    }
    // Set only once everything has passed; after an error these two keep their earlier values,
    // though `parsed` may already be filled.
    scanned.scale = *scale;
    scanned.missing = *missing;
    return 0;
}

// Checks only the options and the three file names; the values of --mask and --voxels stay in
// `parsed` as given.
int scanUnpackNiftiArguments(const Arguments& arguments, ParsedArguments& parsed) {
    const std::string problem = scanArguments(arguments, {}, {"--mask", "--voxels"}, parsed);
    if (!problem.empty() || parsed.files.size() != 3) {
        return usageError(problem.empty() ? "unpack-nifti takes [--mask MASK] [--voxels FILE] RESULTS IMAGE PREFIX"
                                          : "unpack-nifti: " + problem);
    }
    return 0;
}

}  // namespace nq::data
