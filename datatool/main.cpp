// nQuillet-data: getting time courses into nQuillet and its results out.

#include <cstdio>
#include <cstring>
#include <string>

#include "datatool/commands.hpp"
#include "io/listing.hpp"

namespace nq::data {

namespace {

const char kUsage[] =
    "usage: nQuillet-data pack [--rows] [--scale sd|sd1|one | --scale-file FILE]\n"
    "                          [--header auto|yes|no] [--columns LIST | --skip-columns LIST]\n"
    "                          [--separator CHAR] [--decimal-comma] [--missing refuse|drop|keep]\n"
    "                          [--ragged refuse|trim] TABLE TIMECOURSES\n"
    "       nQuillet-data show [--names TABLE [--columns LIST | --skip-columns LIST]] [--comment] RESULTS\n"
    "       nQuillet-data info TIMECOURSES\n"
    "       nQuillet-data pack-nifti [--mask MASK] [--scale sd|sd1|one] [--missing refuse|drop|keep]\n"
    "                                [--voxels-out FILE] IMAGE TIMECOURSES\n"
    "       nQuillet-data unpack-nifti [--mask MASK] [--voxels FILE] RESULTS IMAGE PREFIX\n"
    "       nQuillet-data split (--parts K | --courses N) TIMECOURSES PREFIX\n"
    "       nQuillet-data join [--parts-file PREFIX.parts.json] RESULTS... OUT\n"
    "       nQuillet-data coarse-grain --scales LIST [--rescale] TIMECOURSES PREFIX\n"
    "       nQuillet-data show [--names TABLE] [--scales LIST] --multiscale RESULTS...\n"
    "       nQuillet-data --help | --version\n";

const char kHelp[] =
    "\n"
    "  pack          a text table to a time-course file. Columns are courses, rows time points\n"
    "                (--rows: the other way). Separators (comma, tab, semicolon, blanks) are\n"
    "                found on the first row; a byte-order mark, '#' comment lines, blank lines,\n"
    "                trailing separators and LF, CRLF or CR line ends are accepted. --header auto\n"
    "                takes the first row as names when a cell of it is neither a number nor a\n"
    "                missing value. LIST: 1-based column numbers, ranges (2-5) and header names,\n"
    "                comma-separated. Missing values (empty, NA, N/A, n/a, null, NaN, inf, numbers\n"
    "                beyond single precision) are refused, or --missing drop leaves their courses\n"
    "                out, or --missing keep packs them as NaN. Courses that end early are refused,\n"
    "                or --ragged trim cuts all to the shortest. Scale values: sd (default,\n"
    "                population standard deviation), sd1 (sample), one (1.0), or --scale-file.\n"
    "  show          a result file as CSV on standard output: course,m,r,sample_entropy,\n"
    "                approximate_entropy; --names labels the courses with a table's header\n"
    "                row; --comment adds a first line '# s=... m=... r=...'.\n"
    "  info          what a time-course file holds.\n"
    "  pack-nifti    a 4D NIfTI image to a time-course file: one course per voxel of the mask,\n"
    "                or without one per voxel whose course is not constant, in voxel order,\n"
    "                and TIMECOURSES.voxels.json (or --voxels-out FILE) recording the selection.\n"
    "  unpack-nifti  a result file to PREFIX-sampen.nii.gz and PREFIX-apen.nii.gz (and a JSON\n"
    "                sidecar each), maps with the image's geometry and NaN outside the selected\n"
    "                voxels; --voxels checks the selection against pack-nifti's sidecar.\n"
    "  split         a time-course file into parts of whole courses, in order: PREFIX-0001.tc, ...\n"
    "                and PREFIX.parts.json listing them; K parts as equal as can be, or parts\n"
    "                of N courses.\n"
    "  join          the result files of the parts, in order, into one result file, the same\n"
    "                bytes as one run over the whole file; --parts-file checks them against\n"
    "                the list that split wrote.\n"
    "  coarse-grain  PREFIX-s01.tc, ... : each course as the means of consecutive windows of\n"
    "                tau samples, for every tau in LIST (like 1-20 or 1,2,4,8); each course\n"
    "                keeps its scale value (--rescale: the standard deviation at each scale).\n"
    "  show --multiscale  one row per course, the sample entropy at each scale and their sum,\n"
    "                the complexity index; the scale of each file from its name (-s04) or\n"
    "                from --scales LIST in the order of the files.\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read, was malformed or could not be written\n"
    "(standard output, and an output that would replace an input, included), 2 a usage error.\n";

}  // namespace

int usageError(const std::string& message) {
    std::fprintf(stderr, "nQuillet-data: %s\n%sTry 'nQuillet-data --help'.\n", message.c_str(), kUsage);
    return 2;
}

int runDataTool(int argc, char** argv) {
    if (argc < 2) return usageError("no command given");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        Listing listing;
        putText(listing, kUsage);
        putText(listing, kHelp);
        return finishListing(listing) ? 0 : 1;
    }
    if (command == "--version") {
        Listing listing;
        printText(listing, "nQuillet-data %s\n", kVersion);
        return finishListing(listing) ? 0 : 1;
    }
    const Arguments arguments(argv + 2, argv + argc);
    if (command == "pack") return runPack(arguments);
    if (command == "show") return runShow(arguments);
    if (command == "info") return runInfo(arguments);
    if (command == "pack-nifti") return runPackNifti(arguments);
    if (command == "unpack-nifti") return runUnpackNifti(arguments);
    if (command == "split") return runSplit(arguments);
    if (command == "join") return runJoin(arguments);
    if (command == "coarse-grain") return runCoarseGrain(arguments);
    return usageError("unknown command " + command);
}

}  // namespace nq::data

int main(int argc, char** argv) { return nq::data::runDataTool(argc, argv); }
