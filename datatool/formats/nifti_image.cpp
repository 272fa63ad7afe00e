#include "datatool/formats/nifti_image.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datatool/text/float_text.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {
namespace {

// Grids whose corner voxels lie within this many millimetres of each other are the same.
constexpr double kSameGridMillimetres = 1e-4;

bool supported(int datatype) {
    switch (datatype) {
        case DT_UINT8: case DT_INT8: case DT_INT16: case DT_UINT16: case DT_INT32: case DT_UINT32:
        case DT_INT64: case DT_UINT64: case DT_FLOAT32: case DT_FLOAT64:
            return true;
        default:
            return false;
    }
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

// Why the library could not read `name` as an image, in one line: the system's cause for a file
// that cannot be opened (none there, a folder), a header cut short, or not a NIfTI header.
void reportUnreadableImage(const std::string& name) {
    // The library also finds an image by its name without the extension.
    std::string file = name;
    {
        const LibraryMessagesHidden hidden;
        if (char* found = nifti_findhdrname(name.c_str())) {
            file = found;
            std::free(found);
        }
    }
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) {
        reportSystemError(name, errno);
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        reportSystemError(name, EISDIR);
        return;
    }
    // NIfTI-1 headers are 348 bytes, NIfTI-2 headers 540; the first 4 bytes say which.
    unsigned char header[540];
    std::size_t got = 0;
    errno = 0;
    znzFile in = znzopen(file.c_str(), "rb", 1);
    if (znz_isnull(in)) {
        reportSystemError(name, errno != 0 ? errno : EIO);
        return;
    }
    bool readFailed = false;
    while (got < sizeof header) {
        // A read that fails (a gzip stream that is not one) comes back as a negative count.
        const std::size_t n = znzread(header + got, 1, sizeof header - got, in);
        readFailed = n > sizeof header - got;
        if (n == 0 || readFailed) break;
        got += n;
    }
    znzclose(in);
    if (readFailed) {
        reportFileProblem(name, compressedDataUnreadable());
        return;
    }
    std::int32_t size = 0;
    if (got >= 4) std::memcpy(&size, header, 4);
    if (size != 348 && size != 540) size = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(size)));
    if (got < 348 || (size == 540 && got < 540)) {
        reportFileProblem(name, truncatedHeader(got, size == 540 ? 540 : 348));
    } else if (size != 348 && size != 540) {
        reportFileProblem(name, notNiftiImage());
    } else {
        reportFileProblem(name, niftiHeaderUnreadable());
    }
}

// Reads the header with the library and the voxels as stored, swapping bytes when the file's
// order is not the machine's. The library's own messages are kept off the screen; a failure is
// said once, in one line.
Image readImage(const std::string& name) {
    Image image;
    {
        const LibraryMessagesHidden hidden;
        image.reset(nifti_image_read(name.c_str(), 0));
    }
    if (!image) {
        reportUnreadableImage(name);
        return nullptr;
    }
    if (!supported(image->datatype)) {
        reportFileProblem(name, voxelTypeUnread(nifti_datatype_string(image->datatype)));
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(image->nvox) * static_cast<std::size_t>(image->nbyper);
    image->data = std::malloc(std::max<std::size_t>(bytes, 1));
    if (!image->data) {
        reportFileProblem(name, noMemoryForVoxels(static_cast<long long>(image->nvox)));
        return nullptr;
    }
    znzFile file = znzopen(image->iname, "rb", 1);
    const bool read = !znz_isnull(file) && znzseek(file, image->iname_offset, SEEK_SET) >= 0 &&
                      znzread(image->data, 1, bytes, file) == bytes;
    if (!znz_isnull(file)) znzclose(file);
    if (!read) {
        reportFileProblem(name, voxelDataUnreadable(static_cast<long long>(image->nvox), image->nbyper));
        return nullptr;
    }
    if (image->byteorder != nifti_short_order() && image->swapsize > 1) {
        nifti_swap_Nbytes(image->nvox, image->swapsize, image->data);
    }
    return image;
}

// "17x21x3", with the further dimensions when they are more than 1 ("17x21x3x20").
std::string shapeOf(const nifti_image* image) {
    std::string shape = std::to_string(image->nx) + "x" + std::to_string(image->ny) + "x" + std::to_string(image->nz);
    std::int64_t last = 3;
    for (std::int64_t d = 4; d <= std::min<std::int64_t>(image->dim[0], 7); ++d) {
        if (image->dim[d] > 1) last = d;
    }
    for (std::int64_t d = 4; d <= last; ++d) shape += "x" + std::to_string(image->dim[d]);
    return shape;
}

// The largest distance, coordinate by coordinate, between where the two transforms put the
// corners of a grid of `image`'s size.
double cornerDistance(const nifti_dmat44& a, const nifti_dmat44& b, const nifti_image* image) {
    double largest = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
        const double ijk[3] = {corner & 1 ? static_cast<double>(image->nx - 1) : 0.0,
                               corner & 2 ? static_cast<double>(image->ny - 1) : 0.0,
                               corner & 4 ? static_cast<double>(image->nz - 1) : 0.0};
        for (int row = 0; row < 3; ++row) {
            double pa = a.m[row][3], pb = b.m[row][3];
            for (int c = 0; c < 3; ++c) {
                pa += a.m[row][c] * ijk[c];
                pb += b.m[row][c] * ijk[c];
            }
            largest = std::max(largest, std::fabs(pa - pb));
        }
    }
    return largest;
}

// The problem with `mask` for `image`, or empty: it must be one volume on the image's grid.
std::string maskProblem(const nifti_image* image, const nifti_image* mask) {
    const std::int64_t voxels = image->nx * image->ny * image->nz;
    if (mask->nx != image->nx || mask->ny != image->ny || mask->nz != image->nz || mask->nvox != voxels) {
        return maskShape(shapeOf(mask), static_cast<long long>(mask->nvox),
                         std::to_string(image->nx) + "x" + std::to_string(image->ny) + "x" + std::to_string(image->nz));
    }
    struct Pair {
        const char* name;
        bool both;
        nifti_dmat44 a, b;
    };
    const Pair pairs[] = {
        {"sform", image->sform_code > 0 && mask->sform_code > 0, image->sto_xyz, mask->sto_xyz},
        {"qform", image->qform_code > 0 && mask->qform_code > 0, image->qto_xyz, mask->qto_xyz},
    };
    bool compared = false;
    for (const Pair& p : pairs) {
        if (!p.both) continue;
        compared = true;
        const double d = cornerDistance(p.a, p.b, image);
        if (d > kSameGridMillimetres) {
            return maskOffGrid(p.name, formatFloat(static_cast<float>(d)));
        }
    }
    if (!compared) {
        const double d = cornerDistance(affineOf(image), affineOf(mask), image);
        if (d > kSameGridMillimetres) {
            return maskOffGrid("transform", formatFloat(static_cast<float>(d)));
        }
    }
    return {};
}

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

}  // namespace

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

// The transform a viewer uses: the sform when the image has one, else the qform, else the voxel
// sizes alone.
nifti_dmat44 affineOf(const nifti_image* image) {
    if (image->sform_code > 0) return image->sto_xyz;
    if (image->qform_code > 0) return image->qto_xyz;
    nifti_dmat44 m{};
    m.m[0][0] = image->dx;
    m.m[1][1] = image->dy;
    m.m[2][2] = image->dz;
    m.m[3][3] = 1.0;
    return m;
}

// Reads the 4D image (and the mask), picks the voxels (those in the mask, or without one those
// whose course is not constant) and finds which of them hold a NaN or infinite value.
bool selectVoxels(const std::string& imageName, const std::string& maskName, Selection& selection) {
    selection.imageName = imageName;
    selection.maskName = maskName;
    selection.image = readImage(imageName);
    if (!selection.image) return false;
    const nifti_image* image = selection.image.get();
    if (image->dim[0] >= 4 && image->nt == 1 && image->nu <= 1 && image->nv <= 1 && image->nw <= 1) {
        reportFileProblem(imageName, oneVolume(shapeOf(image)));
        return false;
    }
    if (image->dim[0] < 4 || image->nt < 2 || image->nu > 1 || image->nv > 1 || image->nw > 1) {
        reportFileProblem(imageName, notFourD(static_cast<long long>(image->dim[0]), shapeOf(image)));
        return false;
    }
    selection.voxels = image->nx * image->ny * image->nz;
    const std::int64_t t = image->nt;
    if (t > INT32_MAX || selection.voxels > INT32_MAX) {
        reportFileProblem(imageName, imageTooLarge());
        return false;
    }
    std::vector<bool> inMask(static_cast<std::size_t>(selection.voxels), true);
    if (!maskName.empty()) {
        Image mask = readImage(maskName);
        if (!mask) return false;
        if (const std::string problem = maskProblem(image, mask.get()); !problem.empty()) {
            reportFileProblem(maskName, problem);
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
        // A voxel NaN at every volume (a NaN background) is as constant as one of zeros.
        for (std::int64_t k = 1; k < t && !keep; ++k) {
            const double value = valueAt(image, v + k * selection.voxels);
            keep = value != first && !(std::isnan(value) && std::isnan(first));
        }
        if (!keep) continue;
        selection.chosen.push_back(v);
        std::uint64_t missing = 0;
        std::int64_t firstVolume = -1;
        for (std::int64_t k = 0; k < t; ++k) {
            if (std::isfinite(selection.sample(v, k))) continue;
            ++missing;
            if (firstVolume < 0) firstVolume = k;
        }
        if (missing == 0) continue;
        if (selection.withMissing.empty()) selection.firstMissingVolume = firstVolume;
        selection.withMissing.push_back(v);
        selection.missingValues += missing;
    }
    return true;
}

// One 3D float map with the geometry of `like`: the selected voxels' values, NaN elsewhere, its
// description and its finite range. The library encodes it (gzipped when `name` ends in .gz)
// into a file in memory, which is then decoded back completely: the map is only taken when every
// byte of it is there.
bool encodeMap(const nifti_image* like, const std::vector<std::int64_t>& voxels, const float* values,
               const std::string& description, const std::string& name, std::string& bytes) {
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
    // The display range is the finite values' range: +inf (no match of length m + 1) would throw it.
    double low = INFINITY, high = -INFINITY;
    for (std::size_t k = 0; k < voxels.size(); ++k) {
        if (!std::isfinite(values[k])) continue;
        low = std::min<double>(low, values[k]);
        high = std::max<double>(high, values[k]);
    }
    map->cal_min = low <= high ? low : 0.0;
    map->cal_max = low <= high ? high : 0.0;
    std::memset(map->descrip, 0, sizeof map->descrip);
    std::strncpy(map->descrip, description.c_str(), sizeof map->descrip - 1);
    map->data = std::calloc(static_cast<std::size_t>(map->nvox), sizeof(float));
    if (!map->data) return false;
    auto* out = static_cast<float*>(map->data);
    for (std::int64_t v = 0; v < map->nvox; ++v) out[v] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t k = 0; k < voxels.size(); ++k) out[voxels[k]] = values[k];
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

}  // namespace nq::data
