// Makes and reads the small NIfTI images of the nQuillet-data end-to-end cases.
//
//   nifti_fixture image OUT     4x3x2 voxels x 40 volumes of int16, scaled by 0.5 and offset by
//                               10, with distinct qform and sform. Voxel v holds a constant
//                               course when v % 3 == 0, a period-2 course when v % 3 == 1, and a
//                               pseudo-random one when v % 3 == 2.
//   nifti_fixture image3d OUT   a 3D image of the same grid
//   nifti_fixture onevolume OUT the same grid as a 4D image of one volume
//   nifti_fixture nanimage OUT  the same grid and courses as float32, unscaled, with a NaN at
//                               voxel 2 (2,0,0) volume 3, +inf at voxel 5 (1,1,0) volume 7 and
//                               -inf at voxel 8 (0,2,0) volume 0, written as they are, and
//                               voxel 0 NaN at every volume (a NaN background)
//   nifti_fixture mask OUT X Y Z [VARIANT]  a uint8 mask of X x Y x Z voxels: v % 2 == 0 is in;
//                               VARIANT odd: v % 2 == 1 is in (as many voxels, swapped);
//                               shifted: both transforms moved 50 mm along x; coarse: voxels
//                               twice as large; volumes: 5 volumes (a 4-D mask)
//   nifti_fixture dump FILE     the grid, both transforms, then (for a float image) volume 0
//                               voxel by voxel
//   nifti_fixture header FILE   the description and the display range

#include <nifti2_io.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datatool/text/float_text.hpp"

namespace {

nifti_image* makeImage(int64_t nx, int64_t ny, int64_t nz, int64_t nt, int datatype, bool fourD = false) {
    const int64_t dims[8] = {nt > 1 || fourD ? 4 : 3, nx, ny, nz, nt, 1, 1, 1};
    nifti_image* image = nifti_make_new_nim(dims, datatype, 1);
    image->pixdim[1] = image->dx = 2.0;
    image->pixdim[2] = image->dy = 2.5;
    image->pixdim[3] = image->dz = 3.0;
    image->qform_code = NIFTI_XFORM_SCANNER_ANAT;
    image->quatern_b = 0.0;
    image->quatern_c = 0.0;
    image->quatern_d = 1.0;
    image->qoffset_x = -10.0;
    image->qoffset_y = 20.0;
    image->qoffset_z = -30.0;
    image->qfac = 1.0;
    image->qto_xyz = nifti_quatern_to_dmat44(0, 0, 1, -10, 20, -30, 2, 2.5, 3, 1);
    image->sform_code = NIFTI_XFORM_MNI_152;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) image->sto_xyz.m[i][j] = i == j ? 1.5 + i : 0.25 * (i + 1) * (j == 3);
    }
    return image;
}

// The 24 voxels' courses of nt volumes: constant when v % 3 == 0, period 2 when v % 3 == 1,
// pseudo-random when v % 3 == 2.
template <typename Voxel>
void fillCourses(Voxel* data, int64_t nt) {
    unsigned state = 12345;
    for (int64_t v = 0; v < 24; ++v) {
        for (int64_t k = 0; k < nt; ++k) {
            Voxel raw = 7;
            if (v % 3 == 1) raw = k % 2 == 0 ? 0 : 5;
            if (v % 3 == 2) {
                state = state * 1103515245u + 12345u;
                raw = static_cast<Voxel>((state >> 16) % 200);
            }
            data[v + 24 * k] = raw;
        }
    }
}

int write(nifti_image* image, const char* name) {
    if (nifti_set_filenames(image, name, 0, 1) != 0) return 1;
    nifti_image_write(image);
    nifti_image_free(image);
    return 0;
}

void printMatrix(const char* label, int code, const nifti_dmat44& m) {
    std::printf("%s %d", label, code);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) std::printf(" %.6g", m.m[i][j]);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[1] : "";
    if (what == "image" || what == "image3d" || what == "onevolume") {
        const int64_t nt = what == "image" ? 40 : 1;
        nifti_image* image = makeImage(4, 3, 2, nt, DT_INT16, what == "onevolume");
        image->scl_slope = 0.5;
        image->scl_inter = 10.0;
        fillCourses(static_cast<int16_t*>(image->data), nt);
        return write(image, argv[2]);
    }
    if (what == "nanimage") {
        nifti_image* image = makeImage(4, 3, 2, 40, DT_FLOAT32);
        auto* data = static_cast<float*>(image->data);
        fillCourses(data, 40);
        data[2 + 24 * 3] = std::nanf("");
        data[5 + 24 * 7] = INFINITY;
        data[8 + 24 * 0] = -INFINITY;
        for (int k = 0; k < 40; ++k) data[0 + 24 * k] = std::nanf("");
        return write(image, argv[2]);
    }
    if (what == "mask" && (argc == 6 || argc == 7)) {
        const std::string variant = argc == 7 ? argv[6] : "";
        nifti_image* mask = makeImage(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                      variant == "volumes" ? 5 : 1, DT_UINT8);
        if (variant == "shifted") {
            mask->qoffset_x += 50.0;
            mask->qto_xyz.m[0][3] += 50.0;
            mask->sto_xyz.m[0][3] += 50.0;
        } else if (variant == "coarse") {
            for (int i = 0; i < 3; ++i) {
                mask->pixdim[i + 1] *= 2.0;
                for (int j = 0; j < 3; ++j) {
                    mask->qto_xyz.m[i][j] *= 2.0;
                    mask->sto_xyz.m[i][j] *= 2.0;
                }
            }
            mask->dx = mask->pixdim[1];
            mask->dy = mask->pixdim[2];
            mask->dz = mask->pixdim[3];
        }
        auto* data = static_cast<uint8_t*>(mask->data);
        for (int64_t v = 0; v < mask->nvox; ++v) data[v] = (v % 2 == 0) != (variant == "odd") ? 1 : 0;
        return write(mask, argv[2]);
    }
    if (what == "header") {
        nifti_image* image = nifti_image_read(argv[2], 0);
        if (!image) return 1;
        std::printf("descrip %s\ncal %s %s\n", image->descrip, nq::data::formatFloat(image->cal_min).c_str(),
                    nq::data::formatFloat(image->cal_max).c_str());
        nifti_image_free(image);
        return 0;
    }
    if (what == "dump") {
        nifti_image* image = nifti_image_read(argv[2], 0);
        if (!image) return 1;
        std::printf("grid %lld %lld %lld %lld\n", static_cast<long long>(image->nx), static_cast<long long>(image->ny),
                    static_cast<long long>(image->nz), static_cast<long long>(image->dim[0]));
        printMatrix("qform", image->qform_code, image->qto_xyz);
        printMatrix("sform", image->sform_code, image->sto_xyz);
        // The voxels as stored: the library's own reader turns NaN and infinity into 0.
        if (image->datatype == DT_FLOAT32) {
            std::vector<float> data(static_cast<std::size_t>(image->nx * image->ny * image->nz));
            znzFile file = znzopen(image->iname, "rb", 1);
            if (znz_isnull(file) || znzseek(file, image->iname_offset, SEEK_SET) < 0 ||
                znzread(data.data(), sizeof(float), data.size(), file) != data.size()) {
                return 1;
            }
            znzclose(file);
            for (float v : data) std::printf("%s\n", nq::data::formatFloat(v).c_str());
        }
        nifti_image_free(image);
        return 0;
    }
    std::fprintf(stderr, "usage: nifti_fixture image|image3d|onevolume|nanimage OUT | mask OUT X Y Z [VARIANT] | dump|header FILE\n");
    return 2;
}
