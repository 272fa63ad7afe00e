// nQuillet-data: getting time courses into nQuillet and its results out.

#include <cstdio>
#include <cstring>
#include <string>

#include "datatool/commands/commands.hpp"
#include "io/listing.hpp"

namespace nq::data {

namespace {

// One subcommand: its synopsis (the lines after "usage: "), what it does and its options, as its
// --help prints them, and what runs it.
struct Command {
    // Matched exactly against the first argument. The --help listing pads it to 13 columns, which
    // the longest names, of 12 characters, still fit.
    const char* name;
    // Receives the arguments after the command's name and returns the exit status. A return of 2
    // makes runDataTool print the synopsis, so it is kept for usage errors.
    int (*run)(const Arguments&);
    const char* summary;  // one line in the tool's --help
    // Has to end in a newline, because the next synopsis or the "Try" hint is printed straight
    // after it. The first line leaves out "usage: "; further lines bring their own indentation.
    const char* synopsis;
    // Also ends in a newline; the note on file names follows it.
    const char* help;
};

// Shown in the tool's help and in the help of each command.
const char kFileNote[] = "A file name - reads standard input (once per run).\n";

// Entries are filled by position, and the last three fields are all strings, so swapping two of
// them still compiles. The order here is the order of the help listing and of the full usage. An
// entry is all that runDataTool needs to find, list and explain a command.
const Command kCommands[] = {
    {"pack", runPack, "a text table to a time-course file",
     "nQuillet-data pack [--rows] [--scale sd|sd1|one | --scale-file FILE]\n"
     "                          [--header auto|yes|no] [--columns LIST | --skip-columns LIST]\n"
     "                          [--separator CHAR] [--decimal-comma] [--missing refuse|drop|keep]\n"
     "                          [--ragged refuse|trim] TABLE TIMECOURSES\n",
     "A text table to a time-course file. Columns are courses, rows time points. Separators\n"
     "(comma, tab, semicolon, blanks) are found on the first row; a byte-order mark, '#' comment\n"
     "lines, blank lines, trailing separators and LF, CRLF or CR line ends are accepted.\n"
     "\n"
     "  --rows                 a course per row\n"
     "  --header auto|yes|no   the first row as names: auto (default) when a cell of it is\n"
     "                         neither a number nor a missing value\n"
     "  --columns LIST         only these columns: 1-based numbers, ranges (2-5) and header\n"
     "                         names, comma-separated\n"
     "  --skip-columns LIST    every column but these\n"
     "  --separator CHAR       the separator (or tab, space)\n"
     "  --decimal-comma        1,5 is 1.5\n"
     "  --missing refuse|drop|keep\n"
     "                         missing values (empty, NA, N/A, n/a, null, NaN, inf, numbers beyond\n"
     "                         single precision): refuse the table (default), leave their\n"
     "                         courses out, or pack them as NaN\n"
     "  --ragged refuse|trim   courses that end early: refuse (default), or cut all to the shortest\n"
     "  --scale sd|sd1|one     scale values: population standard deviation (default), sample\n"
     "                         standard deviation, 1.0\n"
     "  --scale-file FILE      scale values from a table, one per course\n"},
    {"show", runShow, "a result file as CSV; --multiscale: the sample entropy over scales",
     "nQuillet-data show [--names TABLE [--rows] [--header auto|yes|no]\n"
     "                          [--columns LIST | --skip-columns LIST]] [--comment] RESULTS\n"
     "       nQuillet-data show --multiscale [--names TABLE ...] [--scales LIST] RESULTS...\n",
     "A result file as CSV on standard output: course,m,r,sample_entropy,approximate_entropy.\n"
     "--multiscale: one row per course, the sample entropy at each scale and their sum, the\n"
     "complexity index; the scale of each file from its name (-s04) or from --scales. One line on\n"
     "standard error counts the courses whose sample entropy is not finite.\n"
     "\n"
     "  --names TABLE          the courses named by the table they were packed from: its header\n"
     "                         row, or with --rows the first cell of each row\n"
     "  --rows                 the table holds a course per row\n"
     "  --header auto|yes|no   whether the table's first row is names, as for pack\n"
     "  --columns LIST         the columns packed, as given to pack\n"
     "  --skip-columns LIST    the columns left out, as given to pack\n"
     "  --comment              a first line '# s=... m=... r=...'\n"
     "  --multiscale           the listing over scales of several result files\n"
     "  --scales LIST          the scale of each file, in the order of the files; a file whose\n"
     "                         name shows another scale is refused\n"},
    {"info", runInfo, "what a time-course file holds", "nQuillet-data info TIMECOURSES\n", "What a time-course file holds: its counts, its size, its scale values and samples.\n"},
    {"pack-nifti", runPackNifti, "a 4D NIfTI image to a time-course file",
     "nQuillet-data pack-nifti [--mask MASK] [--scale sd|sd1|one] [--missing refuse|drop|keep]\n"
     "                                [--voxels-out FILE] IMAGE TIMECOURSES\n",
     "A 4D NIfTI image to a time-course file: one course per voxel of the mask, or without one\n"
     "per voxel whose course is not constant, in voxel order, and TIMECOURSES.voxels.json\n"
     "(or --voxels-out FILE) recording the selection.\n"
     "\n"
     "  --mask MASK            a 3D image on the image's grid; its non-zero voxels are selected\n"
     "  --voxels-out FILE      where the record of the selection goes\n"
     "  --scale sd|sd1|one     scale values, as for pack\n"
     "  --missing refuse|drop|keep\n"
     "                         NaN or infinite voxel values: refuse (default), leave the voxel\n"
     "                         out, or pack them as NaN\n"},
    {"unpack-nifti", runUnpackNifti, "a result file to NIfTI maps", "nQuillet-data unpack-nifti [--mask MASK] [--voxels FILE] RESULTS IMAGE PREFIX\n",
     "A result file to PREFIX-sampen.nii.gz and PREFIX-apen.nii.gz (and a JSON sidecar each), maps\n"
     "with the image's geometry and NaN outside the selected voxels.\n"
     "\n"
     "  --mask MASK            the mask given to pack-nifti\n"
     "  --voxels FILE          pack-nifti's sidecar, to check the selection against\n"},
    {"split", runSplit, "a time-course file into parts of whole courses", "nQuillet-data split (--parts K | --courses N) TIMECOURSES PREFIX\n",
     "A time-course file into parts of whole courses, in order: PREFIX-0001.tc, ... and\n"
     "PREFIX.parts.json listing them. The parts an earlier split with the same PREFIX listed\n"
     "there and this one does not write are removed.\n"
     "\n"
     "  --parts K              K parts as equal as can be\n"
     "  --courses N            parts of N courses\n"},
    {"join", runJoin, "the results of the parts into one result file", "nQuillet-data join [--parts-file PREFIX.parts.json] RESULTS... OUT\n",
     "The result files of the parts, in order, into one result file, the same bytes as one run\n"
     "over the whole file. Without --parts-file, a parts list beside the first result file that\n"
     "disagrees with the results given is warned about.\n"
     "\n"
     "  --parts-file FILE      check the results against the list that split wrote\n"},
    {"coarse-grain", runCoarseGrain, "one time-course file per scale, for multiscale entropy", "nQuillet-data coarse-grain --scales LIST [--rescale] TIMECOURSES PREFIX\n",
     "PREFIX-s01.tc, ... : each course as the means of consecutive windows of tau samples, for\n"
     "every tau in LIST; each course keeps its scale value. Scales that leave courses of fewer\n"
     "than 100 samples are warned about.\n"
     "\n"
     "  --scales LIST          the scales: like 1-20 or 1,2,4,8\n"
     "  --rescale              each course's scale value the standard deviation at each scale\n"},
};

// The leading newline sets it off from the text printed before it.
const char kExitStatus[] =
    "\n"
    "Exit status: 0 done, 1 a file could not be read, was malformed or could not be written\n"
    "(standard output, and an output that would replace an input, included), 2 a usage error.\n";

// Gives a pointer into the static table, valid for the whole run, or null for an unknown name.
// Abbreviations are not accepted: "pack" and "pack-nifti" are separate entries, and "pac" finds
// nothing.
const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// Every synopsis, as the tool's own --help and a usage error without a known command print them.
std::string fullUsage() {
    std::string text;
    // `text` is empty just for the first command, which gets "usage: "; the others get seven
    // spaces, the same width, so the synopses line up. The std::string is needed because two
    // character pointers cannot be added.
    for (const Command& command : kCommands) text += (text.empty() ? "usage: " : "       ") + std::string(command.synopsis);
    // Adds the forms that have no entry in the table.
    return text + "       nQuillet-data COMMAND --help | --help | --version\n";
}

// `helpCommand` brings its own trailing space: "join " gives "Try 'nQuillet-data join --help'.".
// The synopsis supplies the line break before "Try".
void printUsage(const std::string& synopsis, const std::string& helpCommand) {
    std::fprintf(stderr, "usage: %sTry 'nQuillet-data %s--help'.\n", synopsis.c_str(), helpCommand.c_str());
}

// The position does not matter, so "pack --rows --help" asks for help as well. The whole argument
// must match; "--help=x" does not.
bool asksForHelp(const Arguments& arguments) {
    for (const std::string& a : arguments) {
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

// Returns the status so that a command can report and leave in one statement, as runJoin does. It
// prints the message alone; runDataTool adds the synopsis when it sees the 2. It stands outside
// the unnamed namespace because the command files call it.
int usageError(const std::string& message) {
    // The message goes in as an argument, not as the format, so a percent sign in a file name is
    // printed as it is.
    std::fprintf(stderr, "nQuillet-data: %s\n", message.c_str());
    return 2;
}

// Handles the tool's own --help and --version first, then finds the command, answers its --help,
// and otherwise runs it. Help that was asked for goes out through a Listing, whose finish decides
// between 0 and 1; usage shown because of an error goes to standard error with status 2.
int runDataTool(int argc, char** argv) {
    // Must come before argv[1] is read: with no arguments that pointer is null, and a std::string
    // cannot be made from it.
    if (argc < 2) {
        usageError("no command given");
        std::fprintf(stderr, "%sTry 'nQuillet-data --help'.\n", fullUsage().c_str());
        return 2;
    }
    const std::string name = argv[1];
    // Tested before the table lookup, since these words have no entry there. Here they count as
    // the first argument alone; after a command name they ask for that command's help.
    if (name == "--help" || name == "-h") {
        Listing listing;
        putText(listing, fullUsage().c_str());
        putText(listing, "\n");
        // The name is padded to 13 columns so that the summaries start in one column.
        for (const Command& command : kCommands) printText(listing, "  %-13s %s\n", command.name, command.summary);
        putText(listing, "\nEach command's options: nQuillet-data COMMAND --help.\n");
        putText(listing, kFileNote);
        putText(listing, kExitStatus);
        // Help that could not be fully printed is a failure, so a script sees 1 and not 0.
        return finishListing(listing) ? 0 : 1;
    }
    if (name == "--version") {
        Listing listing;
        printText(listing, "nQuillet-data %s\n", kVersion);
        return finishListing(listing) ? 0 : 1;
    }
    const Command* command = findCommand(name);
    if (!command) {
        usageError("unknown command " + name);
        // No command is known here, so every synopsis is shown instead of one.
        std::fprintf(stderr, "%sTry 'nQuillet-data --help'.\n", fullUsage().c_str());
        return 2;
    }
    // Skips the program and command names. With argc at 2 the range is empty, and the command
    // itself judges whether it can run without arguments.
    const Arguments arguments(argv + 2, argv + argc);
    // Comes before the command runs, so help is given even when the other arguments are wrong or
    // incomplete, and no input is opened for it.
    if (asksForHelp(arguments)) {
        Listing listing;
        // Synopsis and help end in newlines of their own, so each \n here leaves a blank line
        // after them.
        printText(listing, "usage: %s\n%s\n%s", command->synopsis, command->help, kFileNote);
        putText(listing, kExitStatus);
        return finishListing(listing) ? 0 : 1;
    }
    const int status = command->run(arguments);
    // The command has already said what was wrong; this adds how it is called. For example, "join
    // a" prints the message that OUT is needed, then join's synopsis and the hint, and exits with
    // 2. Statuses 0 and 1 pass through without usage text.
    if (status == 2) printUsage(command->synopsis, name + " ");
    return status;
}

}  // namespace nq::data

// The returned status becomes the exit status of the process.
int main(int argc, char** argv) { return nq::data::runDataTool(argc, argv); }
