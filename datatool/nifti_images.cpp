// pack-nifti and unpack-nifti: one time course per selected voxel of a 4D NIfTI image, and the
// results back as two 3D maps with the image's geometry. The NIfTI library reads the headers and
// writes the maps (NIfTI-1 and NIfTI-2, plain or gzipped); the voxels are read here as stored,
// because the library's own reader turns NaN and infinite values into 0.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <fcntl.h>
#include <nifti2_io.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "datatool/commands.hpp"
#include "datatool/course_checks.hpp"
#include "datatool/float_text.hpp"
#include "datatool/json_text.hpp"
#include "datatool/standard_input.hpp"
#include "io/output_file.hpp"
#include "io/output_target.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/scale_rule.hpp"
#include "io/scale_values.hpp"
#include "io/time_course_file.hpp"
#include "io/utf8_text.hpp"

namespace nq::data {
namespace {

// Grids whose corner voxels lie within this many millimetres of each other are the same.
constexpr double kSameGridMillimetres = 1e-4;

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
        reportFileProblem(name, "its compressed data cannot be read");
        return;
    }
    std::int32_t size = 0;
    if (got >= 4) std::memcpy(&size, header, 4);
    if (size != 348 && size != 540) size = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(size)));
    if (got < 348 || (size == 540 && got < 540)) {
        reportFileProblem(name, truncatedHeader(got, size == 540 ? 540 : 348));
    } else if (size != 348 && size != 540) {
        reportFileProblem(name, "not a NIfTI image (its header size field is neither 348 nor 540)");
    } else {
        reportFileProblem(name, "the NIfTI library cannot read its header (an .hdr without its .img?)");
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
        std::fprintf(stderr, "%s: voxels of type %s are not numbers this tool reads\n", name.c_str(),
                     nifti_datatype_string(image->datatype));
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(image->nvox) * static_cast<std::size_t>(image->nbyper);
    image->data = std::malloc(std::max<std::size_t>(bytes, 1));
    if (!image->data) {
        std::fprintf(stderr, "%s: cannot obtain memory for its %lld voxel values\n", name.c_str(),
                     static_cast<long long>(image->nvox));
        return nullptr;
    }
    znzFile file = znzopen(image->iname, "rb", 1);
    const bool read = !znz_isnull(file) && znzseek(file, image->iname_offset, SEEK_SET) >= 0 &&
                      znzread(image->data, 1, bytes, file) == bytes;
    if (!znz_isnull(file)) znzclose(file);
    if (!read) {
        std::fprintf(stderr, "%s: its voxel data cannot be read (%lld values of %d bytes expected)\n", name.c_str(),
                     static_cast<long long>(image->nvox), image->nbyper);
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
        return "a mask of " + shapeOf(mask) + " voxels (" + std::to_string(mask->nvox) + " in all) for an image of " +
               std::to_string(image->nx) + "x" + std::to_string(image->ny) + "x" + std::to_string(image->nz) +
               "; the mask must be one volume on the image's grid";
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
            return std::string("the mask's ") + p.name + " puts its voxels up to " + formatFloat(static_cast<float>(d)) +
                   " mm from the image's: the mask must be on the image's grid";
        }
    }
    if (!compared) {
        const double d = cornerDistance(affineOf(image), affineOf(mask), image);
        if (d > kSameGridMillimetres) {
            return "the mask's transform puts its voxels up to " + formatFloat(static_cast<float>(d)) +
                   " mm from the image's: the mask must be on the image's grid";
        }
    }
    return {};
}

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
// whose course is not constant) and finds which of them hold a NaN or infinite value.
bool selectVoxels(const std::string& imageName, const std::string& maskName, Selection& selection) {
    selection.imageName = imageName;
    selection.maskName = maskName;
    selection.image = readImage(imageName);
    if (!selection.image) return false;
    const nifti_image* image = selection.image.get();
    if (image->dim[0] >= 4 && image->nt == 1 && image->nu <= 1 && image->nv <= 1 && image->nw <= 1) {
        std::fprintf(stderr, "%s: a 4-D image of one volume (%s voxels); a time course needs at least 2 volumes\n",
                     imageName.c_str(), shapeOf(image).c_str());
        return false;
    }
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

// FNV-1a over the voxel indices as 8 little-endian bytes each.
std::string checksumOf(const std::vector<std::int64_t>& voxels) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::int64_t v : voxels) {
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= static_cast<std::uint64_t>(v) >> (8 * byte) & 0xffu;
            hash *= 0x100000001b3u;
        }
    }
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string dimensionsOf(const nifti_image* image) {
    return "[" + std::to_string(image->nx) + ", " + std::to_string(image->ny) + ", " + std::to_string(image->nz) + ", " +
           std::to_string(image->nt) + "]";
}

std::string affineText(const nifti_dmat44& m) {
    std::string text = "[";
    for (int i = 0; i < 4; ++i) {
        text += i == 0 ? "[" : ", [";
        for (int j = 0; j < 4; ++j) {
            char number[32];
            std::snprintf(number, sizeof number, "%s%.9g", j == 0 ? "" : ", ", m.m[i][j]);
            text += number;
        }
        text += "]";
    }
    return text + "]";
}

PlannedOutput textOutput(const std::string& name, const std::string& text) {
    return {name, [&text](OutputBytes& out) { return putBytes(out, text.data(), text.size()); }};
}

// The sidecar that lets unpack-nifti check it puts the results at the voxels they came from.
std::string voxelSidecar(const Selection& selection, const std::vector<std::int64_t>& voxels, MissingRule missing,
                         ScaleRule scale) {
    const nifti_image* image = selection.image.get();
    const char* missingName = missing == MissingRule::drop ? "drop" : missing == MissingRule::keep ? "keep" : "refuse";
    return "{\n  " + jsonNameMembers("image", selection.imageName, ",\n  ") + ",\n  \"dimensions\": " + dimensionsOf(image) +
           ",\n  \"affine\": " + affineText(affineOf(image)) + ",\n  " +
           (selection.maskName.empty() ? std::string("\"mask\": null") : jsonNameMembers("mask", selection.maskName, ",\n  ")) +
           ",\n  \"selection\": " + jsonString(selection.rule()) + ",\n  \"missing\": \"" + missingName +
           "\",\n  \"scale\": \"" + scaleRuleName(scale) + "\",\n  \"voxels\": " + std::to_string(voxels.size()) +
           ",\n  \"checksum\": \"" + checksumOf(voxels) + "\"\n}\n";
}

// Applies the missing-value rule to the selection: refuses (reported), or lists what drop leaves
// out, or warns about what keep packs. False when refused.
bool applyMissingRule(const Selection& selection, MissingRule rule) {
    if (selection.withMissing.empty()) return true;
    const std::string& name = selection.imageName;
    const std::string count = missingCount(selection.missingValues, selection.withMissing.size(), "voxel");
    if (rule == MissingRule::refuse || (rule == MissingRule::drop && selection.withMissing.size() == selection.chosen.size())) {
        const std::int64_t v = selection.withMissing.front();
        const float value = selection.sample(v, selection.firstMissingVolume);
        reportFileProblem(name, "voxel " + selection.voxelName(v) + " at volume " +
                                    std::to_string(selection.firstMissingVolume) + " is " +
                                    (std::isnan(value) ? "NaN" : "infinite") + ", the first of " + count + "; " +
                                    (rule == MissingRule::drop ? std::string("every voxel holds one, so none is left to pack")
                                                               : missingChoices("voxel")));
        return false;
    }
    if (rule == MissingRule::keep) {
        warnKeptMissing(name, selection.missingValues, selection.withMissing.size(), "voxel");
        return true;
    }
    std::string list;
    for (const std::int64_t v : selection.withMissing) list += (list.empty() ? "" : " ") + selection.voxelName(v);
    std::fprintf(stderr, "%s: left out %s with missing values: %s\n", name.c_str(),
                 counted(static_cast<long long>(selection.withMissing.size()), "voxel").c_str(), list.c_str());
    return true;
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

// The BIDS-derivative style sidecar of one map.
std::string mapSidecar(const char* estimate, const ResultFile& results, const std::string& scale,
                       const Selection& selection) {
    const std::string r = formatFloat(results.r);
    return "{\n  \"Description\": " +
           jsonString(std::string(estimate) + " of each voxel's time course, m = " + std::to_string(results.m) +
                      ", r = " + r + "; NaN outside the selected voxels") +
           ",\n  \"Estimate\": " + jsonString(estimate) + ",\n  \"EmbeddingDimension\": " + std::to_string(results.m) +
           ",\n  \"ToleranceFactor\": " + (std::isfinite(results.r) ? r : jsonString(r)) +
           ",\n  \"ScaleRule\": " + jsonString(scale) + ",\n  \"Sources\": [" + jsonString(selection.imageName) + "]" +
           (isUtf8(selection.imageName) ? "" : ",\n  \"Sources_bytes\": [" + jsonString(percentEncoded(selection.imageName)) + "]") +
           ",\n  " + (selection.maskName.empty() ? std::string("\"Mask\": null") : jsonNameMembers("Mask", selection.maskName, ",\n  ")) +
           ",\n  \"GeneratedBy\": [{\"Name\": \"nQuillet\", \"Version\": " + jsonString(kVersion) + "}]\n}\n";
}

bool readWhole(const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        reportSystemError(name, errno);
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Checks the selection against a pack-nifti sidecar and sets the voxels and scale rule it records.
bool checkAgainstSidecar(const std::string& sidecarName, const Selection& selection, std::vector<std::int64_t>& voxels,
                         std::string& scale) {
    std::string json, problem;
    JsonValue record;
    if (!readWhole(sidecarName, json)) return false;
    if (!parseJson(json, record, problem)) {
        reportFileProblem(sidecarName, "not JSON: " + problem);
        return false;
    }
    // A field's text when it is there with the kind wanted.
    auto field = [&record](const char* key, JsonValue::Kind kind) -> std::optional<std::string> {
        const JsonValue* value = record.member(key);
        if (!value || value->kind != kind) return std::nullopt;
        if (kind != JsonValue::Kind::array) return value->text;
        std::string items;
        for (const JsonValue& item : value->items) items += (items.empty() ? "" : ", ") + item.text;
        return "[" + items + "]";
    };
    const auto missing = field("missing", JsonValue::Kind::string);
    const auto count = field("voxels", JsonValue::Kind::number);
    const auto checksum = field("checksum", JsonValue::Kind::string);
    const auto dimensions = field("dimensions", JsonValue::Kind::array);
    const auto rule = missing ? parseMissingRule(*missing) : std::nullopt;
    if (!rule || !count || !checksum || !dimensions) {
        reportFileProblem(sidecarName, "not a voxel sidecar of pack-nifti (it needs missing, voxels, checksum and dimensions)");
        return false;
    }
    scale = field("scale", JsonValue::Kind::string).value_or("unknown");
    voxels = selection.after(*rule);
    const std::string selector =
        selection.maskName.empty() ? selection.imageName : selection.imageName + " with " + selection.maskName;
    if (*dimensions != dimensionsOf(selection.image.get())) {
        reportFileProblem(sidecarName, "records an image of dimensions " + *dimensions + ", but " + selection.imageName +
                                           " has " + dimensionsOf(selection.image.get()));
        return false;
    }
    if (*count != std::to_string(voxels.size()) || *checksum != checksumOf(voxels)) {
        reportFileProblem(sidecarName, "records " + *count + " voxels (" + *checksum + "), but " + selector + " selects " +
                                           std::to_string(voxels.size()) + " (" + checksumOf(voxels) +
                                           "): not the image and mask the courses were packed from");
        return false;
    }
    return true;
}

// PREFIX-sampen.nii.gz, or with a PREFIX that ends in .nii or .nii.gz, that as the stem and kind.
void mapNames(const std::string& prefix, std::string& stem, std::string& extension) {
    stem = prefix;
    extension = ".nii.gz";
    for (const char* ending : {".nii.gz", ".nii"}) {
        const std::size_t n = std::strlen(ending);
        if (prefix.size() > n && prefix.compare(prefix.size() - n, n, ending) == 0) {
            stem = prefix.substr(0, prefix.size() - n);
            extension = ending;
            return;
        }
    }
}

}  // namespace

int runPackNifti(const Arguments& arguments) {
    ParsedArguments parsed;
    const std::string problem = scanArguments(arguments, {}, {"--mask", "--scale", "--missing", "--voxels-out"}, parsed);
    if (!problem.empty() || parsed.files.size() != 2) {
        return usageError(problem.empty() ? "pack-nifti takes [--mask MASK] [--scale sd|sd1|one] "
                                            "[--missing refuse|drop|keep] [--voxels-out FILE] IMAGE TIMECOURSES"
                                          : "pack-nifti: " + problem);
    }
    const auto scale = parseScaleRule(parsed.value("--scale", "sd"));
    if (!scale) return usageError(std::string("--scale takes ") + kScaleRuleChoices);
    const auto missing = parseMissingRule(parsed.value("--missing", "refuse"));
    if (!missing) return usageError("--missing takes refuse, drop or keep");
    const std::string& output = parsed.files[1];
    // The record goes beside a file; beside standard output or a device ("-.voxels.json",
    // "/dev/null.voxels.json") only where --voxels-out says.
    std::string sidecar = parsed.value("--voxels-out", "");
    if (parsed.has("--voxels-out") && (sidecar.empty() || sidecar == output)) {
        return usageError("--voxels-out takes a FILE other than TIMECOURSES");
    }
    OutputTarget target;
    const bool file = resolveOutputTarget(output, target) != 0 || target.kind == OutputTarget::Kind::regular ||
                      target.kind == OutputTarget::Kind::absent;
    if (!parsed.has("--voxels-out") && file) sidecar = output + ".voxels.json";
    std::vector<std::string> outputNames = {output};
    if (!sidecar.empty()) outputNames.push_back(sidecar);
    if (outputIsAnInput(outputNames, {parsed.files[0], parsed.value("--mask", "")})) return 1;
    Selection selection;
    if (!selectVoxels(parsed.files[0], parsed.value("--mask", ""), selection)) return 1;
    if (!applyMissingRule(selection, *missing)) return 1;
    const std::vector<std::int64_t> voxels = selection.after(*missing);
    const nifti_image* image = selection.image.get();
    const auto s = static_cast<std::int32_t>(voxels.size());
    const auto t = static_cast<std::int32_t>(image->nt);
    if (!timeCourseCountsFit(static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(t))) {
        std::fprintf(stderr, "%s: %d courses of %d samples are more than a time-course file holds\n",
                     selection.imageName.c_str(), s, t);
        return 1;
    }
    if (s > 0) warnShortCourses(selection.imageName, static_cast<std::uint64_t>(t));
    std::vector<float> samples(static_cast<std::size_t>(s) * static_cast<std::size_t>(t));
    std::vector<float> scales(static_cast<std::size_t>(s), 1.0f);
    for (std::int32_t k = 0; k < s; ++k) {
        float* course = samples.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(t);
        for (std::int32_t i = 0; i < t; ++i) {
            course[i] = selection.sample(voxels[static_cast<std::size_t>(k)], i);
            if (!std::isfinite(course[i])) course[i] = std::numeric_limits<float>::quiet_NaN();
        }
        scales[static_cast<std::size_t>(k)] = scaleValueOf(*scale, course, static_cast<std::size_t>(t), true);
    }
    const std::string record = voxelSidecar(selection, voxels, *missing, *scale);
    // The courses and their record of voxels reach their names together or not at all: courses
    // without it could be put back at the wrong voxels.
    std::vector<PlannedOutput> outputs = {
        {output, timeCourseBytes(s, t, scales.data(), samples.data())}};
    if (!sidecar.empty()) outputs.push_back(textOutput(sidecar, record));
    if (!writeOutputs(outputs)) return 1;
    if (sidecar.empty()) {
        std::fprintf(stderr, "%s: warning: no voxel record written beside standard output or a device; --voxels-out FILE "
                             "writes it, for unpack-nifti --voxels\n",
                     output.c_str());
    }
    return 0;
}

int runUnpackNifti(const Arguments& arguments) {
    ParsedArguments parsed;
    const std::string problem = scanArguments(arguments, {}, {"--mask", "--voxels"}, parsed);
    if (!problem.empty() || parsed.files.size() != 3) {
        return usageError(problem.empty() ? "unpack-nifti takes [--mask MASK] [--voxels FILE] RESULTS IMAGE PREFIX"
                                          : "unpack-nifti: " + problem);
    }
    const std::string& resultsName = parsed.files[0];
    std::string stem, extension;
    mapNames(parsed.files[2], stem, extension);
    const std::string names[] = {stem + "-sampen" + extension, stem + "-apen" + extension, stem + "-sampen.json",
                                 stem + "-apen.json"};
    if (outputIsAnInput({names[0], names[1], names[2], names[3]},
                        {resultsName, parsed.files[1], parsed.value("--mask", ""), parsed.value("--voxels", "")})) {
        return 1;
    }
    ResultFile results;
    if (!loadResultFile(resultsName, results)) return 1;
    Selection selection;
    const std::string mask = parsed.value("--mask", "");
    if (!selectVoxels(parsed.files[1], mask, selection)) return 1;
    std::vector<std::int64_t> voxels;
    std::string scale = "unknown";
    if (parsed.has("--voxels")) {
        if (!checkAgainstSidecar(parsed.value("--voxels", ""), selection, voxels, scale)) return 1;
    } else {
        // Without the record, the count tells whether voxels with missing values were left out.
        voxels = selection.chosen;
        if (static_cast<std::size_t>(results.s) != voxels.size()) voxels = selection.after(MissingRule::drop);
    }
    if (static_cast<std::size_t>(results.s) != voxels.size()) {
        const std::string selector = mask.empty() ? selection.imageName : selection.imageName + " with " + mask;
        std::fprintf(stderr, "%s: %d results, but %s selects %zu voxels\n", resultsName.c_str(), results.s,
                     selector.c_str(), parsed.has("--voxels") ? voxels.size() : selection.chosen.size());
        return 1;
    }
    if (!parsed.has("--voxels")) {
        std::fprintf(stderr,
                     "%s: warning: the voxel selection is unchecked; --voxels TIMECOURSES.voxels.json checks it\n",
                     resultsName.c_str());
    }
    const std::string settings = ", m=" + std::to_string(results.m) + ", r=" + formatFloat(results.r);
    const float* values[] = {results.results.sampleEntropy.get(), results.results.approximateEntropy.get()};
    const char* estimates[] = {"sample entropy", "approximate entropy"};
    std::string encoded[2];
    std::string sidecars[2];
    std::vector<PlannedOutput> outputs;
    for (int k = 0; k < 2; ++k) {
        if (!encodeMap(selection.image.get(), voxels, values[k], estimates[k] + settings, names[k], encoded[k])) {
            std::fprintf(stderr, "%s: the NIfTI library could not encode the map\n", names[k].c_str());
            return 1;
        }
        outputs.push_back({names[k], [&bytes = encoded[k]](OutputBytes& out) { return putBytes(out, bytes.data(), bytes.size()); }});
        sidecars[k] = mapSidecar(estimates[k], results, scale, selection);
    }
    outputs.push_back(textOutput(names[2], sidecars[0]));
    outputs.push_back(textOutput(names[3], sidecars[1]));
    // Both maps and their sidecars reach their names only once all four are completely written.
    return writeOutputs(outputs) ? 0 : 1;
}

}  // namespace nq::data
