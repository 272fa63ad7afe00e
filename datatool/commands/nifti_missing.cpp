// pack-nifti and unpack-nifti in a build made without the NIfTI library: a well-formed command
// is told so and which package brings it, and fails; a usage error is one as in any build.

#include "datatool/commands/commands.hpp"
#include "datatool/commands/nifti_arguments.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

int missingNifti(const char* command) {
    reportFileProblem("nQuillet-data", niftiLibraryMissing(command));
    return 1;
}

}  // namespace

int runPackNifti(const Arguments& arguments) {
    PackNiftiArguments scanned;
    if (const int status = scanPackNiftiArguments(arguments, scanned); status != 0) return status;
    return missingNifti("pack-nifti");
}

int runUnpackNifti(const Arguments& arguments) {
    ParsedArguments parsed;
    if (const int status = scanUnpackNiftiArguments(arguments, parsed); status != 0) return status;
    return missingNifti("unpack-nifti");
}

}  // namespace nq::data
