#pragma once
// The command lines of pack-nifti and unpack-nifti, scanned the same way whether or not the build
// has the NIfTI library: a usage error is one in either build, and only a well-formed command is
// told that the library is missing.

#include "datatool/commands/commands.hpp"
#include "datatool/courses/course_checks.hpp"
#include "io/scale_rule.hpp"

namespace nq::data {

struct PackNiftiArguments {
    ParsedArguments parsed;  // files: IMAGE, TIMECOURSES
    ScaleRule scale = ScaleRule::sd;
    MissingRule missing = MissingRule::refuse;
};

// Each gives 0, or the status of the usage error it has reported (2).
int scanPackNiftiArguments(const Arguments& arguments, PackNiftiArguments& scanned);
// files: RESULTS, IMAGE, PREFIX.
int scanUnpackNiftiArguments(const Arguments& arguments, ParsedArguments& parsed);

}  // namespace nq::data
