// pack-nifti and unpack-nifti: one time course per selected voxel of a 4D NIfTI image, and the
// results back as two 3D maps with the image's geometry. The NIfTI library reads and writes the
// format (NIfTI-1 and NIfTI-2, plain or gzipped).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <fcntl.h>
#include <nifti2_io.h>
#include <sys/mman.h>
#include <unistd.h>

#include "datatool/commands.hpp"
#include "io/output_file.hpp"
#include "io/result_file.hpp"
#include "io/scale_values.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {
namespace {

struct ImageFree {
    void operator()(nifti_image* image) const { nifti_image_free(image); }
};
using Image = std::unique_ptr<nifti_image, ImageFree>;

bool supported(int datatype) {
    switch (datatype) {
        case DT_UINT8: case DT_INT8: case DT_INT16: case DT_UINT16: case DT_INT32: case DT_UINT32:
        case DT_INT64: case DT_UINT64: case DT_FLOAT32: case DT_FLOAT64:
            return true;
        default:
            return false;
    }
}

// The stored value of voxel element `index`, with the image's scaling applied when it has one.
double valueAt(const nifti_image* image, std::int64_t index) {
    const void* data = image->data;
    double v = 0.0;
    switch (image->datatype) {
        case DT_UINT8: v = static_cast<const std::uint8_t*>(data)[index]; break;
        case DT_INT8: v = static_cast<const std::int8_t*>(data)[index]; break;
        case DT_INT16: v = static_cast<const std::int16_t*>(data)[index]; break;
        case DT_UINT16: v = static_cast<const std::uint16_t*>(data)[index]; break;
        case DT_INT32: v = static_cast<const std::int32_t*>(data)[index]; break;
        case DT_UINT32: v = static_cast<const std::uint32_t*>(data)[index]; break;
        case DT_INT64: v = static_cast<double>(static_cast<const std::int64_t*>(data)[index]); break;
        case DT_UINT64: v = static_cast<double>(static_cast<const std::uint64_t*>(data)[index]); break;
        case DT_FLOAT32: v = static_cast<const float*>(data)[index]; break;
        case DT_FLOAT64: v = static_cast<const double*>(data)[index]; break;
    }
    if (image->scl_slope != 0.0 && std::isfinite(image->scl_slope)) v = v * image->scl_slope + image->scl_inter;
    return v;
}

Image readImage(const std::string& name) {
    Image image(nifti_image_read(name.c_str(), 1));
    if (!image || !image->data) {
        std::fprintf(stderr, "%s: cannot read it as a NIfTI image\n", name.c_str());
        return nullptr;
    }
    if (!supported(image->datatype)) {
        std::fprintf(stderr, "%s: voxels of type %s are not numbers this tool reads\n", name.c_str(),
                     nifti_datatype_string(image->datatype));
        return nullptr;
    }
    return image;
}

std::string shapeOf(const nifti_image* image) {
    return std::to_string(image->nx) + "x" + std::to_string(image->ny) + "x" + std::to_string(image->nz);
}

struct Selection {
    Image image;
    std::int64_t voxels = 0;  // nx * ny * nz
    std::vector<std::int64_t> chosen;  // ascending voxel indices
};

// Reads the 4D image (and the mask) and picks the voxels: those in the mask, or without one those
// whose course is not constant.
bool selectVoxels(const std::string& imageName, const std::string& maskName, Selection& selection) {
    selection.image = readImage(imageName);
    if (!selection.image) return false;
    const nifti_image* image = selection.image.get();
    if (image->dim[0] < 4 || image->nt < 2 || image->nu > 1 || image->nv > 1 || image->nw > 1) {
        std::fprintf(stderr, "%s: a %lld-D image of %s voxels; a 4D image (x, y, z, time) is needed\n",
                     imageName.c_str(), static_cast<long long>(image->dim[0]), shapeOf(image).c_str());
        return false;
    }
    selection.voxels = image->nx * image->ny * image->nz;
    const std::int64_t t = image->nt;
    if (t > INT32_MAX || selection.voxels > INT32_MAX) {
        std::fprintf(stderr, "%s: too large for a time-course file\n", imageName.c_str());
        return false;
    }
    std::vector<bool> inMask(static_cast<std::size_t>(selection.voxels), true);
    if (!maskName.empty()) {
        Image mask = readImage(maskName);
        if (!mask) return false;
        if (mask->nx != image->nx || mask->ny != image->ny || mask->nz != image->nz || mask->nvox != selection.voxels) {
            std::fprintf(stderr, "%s: a mask of %s voxels (%lld in all) for an image of %s\n", maskName.c_str(),
                         shapeOf(mask.get()).c_str(), static_cast<long long>(mask->nvox), shapeOf(image).c_str());
            return false;
        }
        for (std::int64_t v = 0; v < selection.voxels; ++v) {
            const double m = valueAt(mask.get(), v);
            inMask[static_cast<std::size_t>(v)] = m != 0.0 && !std::isnan(m);
        }
    }
    for (std::int64_t v = 0; v < selection.voxels; ++v) {
        if (!inMask[static_cast<std::size_t>(v)]) continue;
        bool keep = !maskName.empty();
        const double first = valueAt(image, v);
        for (std::int64_t k = 1; k < t && !keep; ++k) keep = valueAt(image, v + k * selection.voxels) != first;
        if (keep) selection.chosen.push_back(v);
    }
    return true;
}

bool parseNiftiArguments(const Arguments& arguments, std::size_t want, std::string& mask, Arguments& files) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "--mask") {
            if (i + 1 >= arguments.size()) return false;
            mask = arguments[++i];
        } else if (arguments[i].size() > 1 && arguments[i][0] == '-') {
            return false;
        } else {
            files.push_back(arguments[i]);
        }
    }
    return files.size() == want;
}

// Keeps the library's own messages off the user's screen while it lives: standard error goes to
// /dev/null, and the tool says in its own words what failed.
class LibraryMessagesHidden {
public:
    LibraryMessagesHidden() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~LibraryMessagesHidden() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    LibraryMessagesHidden(const LibraryMessagesHidden&) = delete;
    LibraryMessagesHidden& operator=(const LibraryMessagesHidden&) = delete;

private:
    int saved_ = -1;
};

struct DescriptorClose {
    void operator()(const int* descriptor) const { close(*descriptor); }
};

// Reads the whole memory file back: its raw bytes, and the count of bytes it decodes to.
bool readBack(int memory, const std::string& path, bool gzipped, std::string& bytes, std::int64_t& decoded) {
    bytes.clear();
    char chunk[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(memory, chunk, sizeof chunk, at);
        if (got < 0) return false;
        if (got == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    znzFile file = znzopen(path.c_str(), "rb", gzipped ? 1 : 0);
    if (znz_isnull(file)) return false;
    decoded = 0;
    for (std::size_t got; (got = znzread(chunk, 1, sizeof chunk, file)) > 0;) decoded += static_cast<std::int64_t>(got);
    return znzclose(file) == 0;
}

// One 3D float map with the geometry of `like`: the selected voxels' values, NaN elsewhere. The
// library encodes it (gzipped when `name` ends in .gz) into a file in memory, which is then
// decoded back completely: the map is only taken when every byte of it is there.
bool encodeMap(const nifti_image* like, const Selection& selection, const float* values, const std::string& name,
               std::string& bytes) {
    Image map(nifti_copy_nim_info(like));
    if (!map) return false;
    map->dim[0] = 3;
    for (int d = 4; d < 8; ++d) map->dim[d] = 1;
    map->pixdim[4] = 0.0;
    nifti_update_dims_from_array(map.get());
    map->datatype = DT_FLOAT32;
    map->nbyper = 4;
    map->scl_slope = 0.0;
    map->scl_inter = 0.0;
    map->cal_min = 0.0;
    map->cal_max = 0.0;
    map->data = std::calloc(static_cast<std::size_t>(map->nvox), sizeof(float));
    if (!map->data) return false;
    auto* voxels = static_cast<float*>(map->data);
    for (std::int64_t v = 0; v < map->nvox; ++v) voxels[v] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t k = 0; k < selection.chosen.size(); ++k) voxels[selection.chosen[k]] = values[k];

    const LibraryMessagesHidden hidden;
    // The library writes into a file it is given only for a single-file NIfTI-1 image.
    if (nifti_set_filenames(map.get(), name.c_str(), 0, 1) != 0 || map->nifti_type != NIFTI_FTYPE_NIFTI1_1) return false;
    const int memory = memfd_create("nQuillet-map", MFD_CLOEXEC);
    if (memory < 0) return false;
    const std::unique_ptr<const int, DescriptorClose> closeMemory(&memory);
    const std::string path = "/proc/self/fd/" + std::to_string(memory);
    const bool gzipped = nifti_is_gzfile(name.c_str()) != 0;
    znzFile file = znzopen(path.c_str(), "wb", gzipped ? 1 : 0);
    if (znz_isnull(file)) return false;
    constexpr int kWriteDataLeaveOpen = 3;
    if (nifti_image_write_hdr_img2(map.get(), kWriteDataLeaveOpen, "wb", file, nullptr) != file) return false;
    if (znzclose(file) != 0) return false;
    std::int64_t decoded = 0;
    return readBack(memory, path, gzipped, bytes, decoded) &&
           decoded == static_cast<std::int64_t>(map->iname_offset) + map->nvox * 4;
}

}  // namespace

int runPackNifti(const Arguments& arguments) {
    std::string mask;
    Arguments files;
    if (!parseNiftiArguments(arguments, 2, mask, files)) return usageError("pack-nifti takes [--mask MASK] IMAGE TIMECOURSES");
    if (outputIsAnInput({files[1]}, {files[0], mask})) return 1;
    Selection selection;
    if (!selectVoxels(files[0], mask, selection)) return 1;
    const nifti_image* image = selection.image.get();
    const auto s = static_cast<std::int32_t>(selection.chosen.size());
    const auto t = static_cast<std::int32_t>(image->nt);
    if (!timeCourseCountsFit(s, t)) {
        std::fprintf(stderr, "%s: %d courses of %d samples are more than a time-course file holds\n", files[0].c_str(), s, t);
        return 1;
    }
    std::vector<float> samples(static_cast<std::size_t>(s) * static_cast<std::size_t>(t));
    std::vector<float> scales(static_cast<std::size_t>(s));
    for (std::int32_t k = 0; k < s; ++k) {
        float* course = samples.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(t);
        for (std::int32_t i = 0; i < t; ++i) {
            course[i] = static_cast<float>(valueAt(image, selection.chosen[static_cast<std::size_t>(k)] + i * selection.voxels));
        }
        scales[static_cast<std::size_t>(k)] = standardDeviation(course, static_cast<std::size_t>(t), false);
    }
    return writeTimeCourses(files[1], s, t, scales.data(), samples.data()) ? 0 : 1;
}

int runUnpackNifti(const Arguments& arguments) {
    std::string mask;
    Arguments files;
    if (!parseNiftiArguments(arguments, 3, mask, files)) {
        return usageError("unpack-nifti takes [--mask MASK] RESULTS IMAGE PREFIX");
    }
    const std::string& prefix = files[2];
    const std::string maps[] = {prefix + "-sampen.nii.gz", prefix + "-apen.nii.gz"};
    if (outputIsAnInput({maps[0], maps[1]}, {files[0], files[1], mask})) return 1;
    ResultFile results;
    if (!loadResults(files[0], results)) return 1;
    Selection selection;
    if (!selectVoxels(files[1], mask, selection)) return 1;
    if (static_cast<std::size_t>(results.s) != selection.chosen.size()) {
        const std::string selector = mask.empty() ? files[1] : files[1] + " with " + mask;
        std::fprintf(stderr, "%s: %d results, but %s selects %zu voxels\n", files[0].c_str(), results.s,
                     selector.c_str(), selection.chosen.size());
        return 1;
    }
    const float* values[] = {results.results.sampleEntropy.get(), results.results.approximateEntropy.get()};
    std::string encoded[2];
    std::vector<PlannedOutput> outputs;
    for (int k = 0; k < 2; ++k) {
        if (!encodeMap(selection.image.get(), selection, values[k], maps[k], encoded[k])) {
            std::fprintf(stderr, "%s: the NIfTI library could not encode the map\n", maps[k].c_str());
            return 1;
        }
        outputs.push_back({maps[k], [&bytes = encoded[k]](OutputBytes& out) { return putBytes(out, bytes.data(), bytes.size()); }});
    }
    // Both maps reach their names only once both are completely written.
    return writeOutputs(outputs) ? 0 : 1;
}

}  // namespace nq::data
