// pack-nifti and unpack-nifti in a build made without the NIfTI library: they say so and which
// package brings it, and fail.

#include <cstdio>

#include "datatool/commands/commands.hpp"

namespace nq::data {
namespace {

int missingNifti(const char* command) {
    std::fprintf(stderr,
                 "nQuillet-data: %s needs the NIfTI library, which this build was made without "
                 "(Debian and Ubuntu package libnifti2-dev: install it and build again)\n",
                 command);
    return 1;
}

}  // namespace

int runPackNifti(const Arguments&) { return missingNifti("pack-nifti"); }
int runUnpackNifti(const Arguments&) { return missingNifti("unpack-nifti"); }

}  // namespace nq::data
