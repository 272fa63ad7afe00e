// nQuillet-data: getting time courses into nQuillet and its results out.

#include <cstdio>
#include <cstring>
#include <string>

#include "datatool/commands.hpp"
#include "io/listing.hpp"

namespace nq::data {

namespace {

const char kUsage[] =
    "usage: nQuillet-data pack [--rows] [--scale sd|sd1|one | --scale-file FILE] TABLE TIMECOURSES\n"
    "       nQuillet-data show [--names TABLE] RESULTS\n"
    "       nQuillet-data info TIMECOURSES\n"
    "       nQuillet-data pack-nifti [--mask MASK] IMAGE TIMECOURSES\n"
    "       nQuillet-data unpack-nifti [--mask MASK] RESULTS IMAGE PREFIX\n"
    "       nQuillet-data split (--parts K | --courses N) TIMECOURSES PREFIX\n"
    "       nQuillet-data join [--parts-file PREFIX.parts.json] RESULTS... OUT\n"
    "       nQuillet-data coarse-grain --scales LIST [--rescale] TIMECOURSES PREFIX\n"
    "       nQuillet-data show [--names TABLE] [--scales LIST] --multiscale RESULTS...\n";

const char kHelp[] =
    "\n"
    "  pack          a text table (comma, tab or blank separated; '#' comments; an optional\n"
    "                header row of names) to a time-course file. Columns are courses, rows\n"
    "                time points (--rows: the other way). Scale values: --scale sd (the\n"
    "                default, population standard deviation), sd1 (sample standard deviation),\n"
    "                one (1.0), or --scale-file FILE with one value per course.\n"
    "  show          a result file as CSV on standard output; --names labels the courses with\n"
    "                the header row of the table they were packed from.\n"
    "  info          what a time-course file holds.\n"
    "  pack-nifti    a 4D NIfTI image to a time-course file: one course per voxel of the mask,\n"
    "                or without one per voxel whose course is not constant, in voxel order;\n"
    "                scale values are the courses' standard deviations.\n"
    "  unpack-nifti  a result file to PREFIX-sampen.nii.gz and PREFIX-apen.nii.gz, maps with the\n"
    "                image's geometry and NaN outside the selected voxels.\n"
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
    "Exit status: 0 done, 1 a file could not be read, was malformed or could not be written,\n"
    "2 a usage error.\n";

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
