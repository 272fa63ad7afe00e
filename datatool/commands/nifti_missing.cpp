// pack-nifti and unpack-nifti in a build made without the NIfTI library: they say so and which
// package brings it, and fail.

#include "datatool/commands/commands.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

int missingNifti(const char* command) {
    reportFileProblem("nQuillet-data", niftiLibraryMissing(command));
    return 1;
}

}  // namespace

int runPackNifti(const Arguments&) { return missingNifti("pack-nifti"); }
int runUnpackNifti(const Arguments&) { return missingNifti("unpack-nifti"); }

}  // namespace nq::data
