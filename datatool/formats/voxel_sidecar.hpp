#pragma once
// The record pack-nifti writes beside its courses (TIMECOURSES.voxels.json): the image, its grid,
// the selection and a checksum of the voxels chosen, so that unpack-nifti puts each result back
// at the voxel it came from.

#include <cstdint>
#include <string>
#include <vector>

#include "datatool/courses/course_checks.hpp"
#include "datatool/formats/nifti_image.hpp"
#include "io/output_file.hpp"
#include "io/scale_rule.hpp"

namespace nq::data {

// The sidecar that lets unpack-nifti check it puts the results at the voxels they came from.
std::string voxelSidecar(const Selection& selection, const std::vector<std::int64_t>& voxels, MissingRule missing,
                         ScaleRule scale);

// Checks the selection against a pack-nifti sidecar and sets the voxels and scale rule it records.
bool checkAgainstSidecar(const std::string& sidecarName, const Selection& selection, std::vector<std::int64_t>& voxels,
                         std::string& scale);

// A sidecar goes out as text beside its file, through the one output module.
inline PlannedOutput textOutput(const std::string& name, const std::string& text) {
    return {name, [&text](OutputBytes& out) { return putBytes(out, text.data(), text.size()); }};
}

}  // namespace nq::data
