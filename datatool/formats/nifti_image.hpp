#pragma once
// A 4D NIfTI image read for its voxels' time courses, the voxels chosen from it, and a 3D map
// written with its geometry. The NIfTI library reads the headers and writes the maps (NIfTI-1 and
// NIfTI-2, plain or gzipped); the voxels are read here as stored, because the library's own
// reader turns NaN and infinite values into 0.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <nifti2_io.h>
#include <string>
#include <vector>

#include "datatool/courses/course_checks.hpp"

namespace nq::data {

struct ImageFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};
using Image = std::unique_ptr<nifti_image, ImageFree>;

// The stored value of voxel element `index`, with the image's scaling applied when it has one.
double valueAt(const nifti_image* image, std::int64_t index);

// The transform a viewer uses: the sform when the image has one, else the qform, else the voxel
// sizes alone.
nifti_dmat44 affineOf(const nifti_image* image);

struct Selection {
    Image image;
    std::string imageName;
    std::string maskName;
    std::int64_t voxels = 0;              // nx * ny * nz
    std::vector<std::int64_t> chosen;     // ascending voxel indices, before missing values count
    std::vector<std::int64_t> withMissing;  // the chosen voxels that hold a missing value
    std::uint64_t missingValues = 0;
    std::int64_t firstMissingVolume = 0;  // of withMissing.front()

    std::string voxelName(std::int64_t v) const {
        const nifti_image* im = image.get();
        return std::to_string(v % im->nx) + "," + std::to_string(v / im->nx % im->ny) + "," +
               std::to_string(v / (im->nx * im->ny));
    }
    float sample(std::int64_t voxel, std::int64_t volume) const {
        return static_cast<float>(valueAt(image.get(), voxel + volume * voxels));
    }
    // The voxels left after `rule`: without those holding a missing value when it drops them.
    std::vector<std::int64_t> after(MissingRule rule) const {
        if (rule != MissingRule::drop) return chosen;
        std::vector<std::int64_t> left;
        std::set_difference(chosen.begin(), chosen.end(), withMissing.begin(), withMissing.end(), std::back_inserter(left));
        return left;
    }
    std::string rule() const {
        return maskName.empty() ? "voxels whose course is not constant" : "voxels where the mask is not zero";
    }
};

// Reads the 4D image (and the mask), picks the voxels (those in the mask, or without one those
// whose course is not constant) and finds which of them hold a NaN or infinite value; false,
// reported in one line, when an image cannot be read or does not fit.
bool selectVoxels(const std::string& imageName, const std::string& maskName, Selection& selection);

// One 3D float map with the geometry of `like`: the selected voxels' values, NaN elsewhere, its
// description and its finite range. The library encodes it (gzipped when `name` ends in .gz)
// into a file in memory, which is then decoded back completely: the map is only taken when every
// byte of it is there.
bool encodeMap(const nifti_image* like, const std::vector<std::int64_t>& voxels, const float* values,
               const std::string& description, const std::string& name, std::string& bytes);

}  // namespace nq::data
