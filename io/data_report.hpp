#pragma once
// The one list of what nQuillet-data says about its own files, beside report.hpp and in its
// shape: each text is the part after "NAME: " (or "NAME:LINE:COLUMN: " for a cell of a table),
// printed by reportFileProblem; a warning's text starts "warning: ". The rules the Python module
// shares with the tool (short courses, the counts a time-course file holds) are here too, so that
// both say them in the same words.

#include <cstdint>
#include <string>

#include "io/block_limit.hpp"
#include "io/report.hpp"

namespace nq {

// Below this many samples the estimates are too uncertain to compare courses by; the usual
// advice is at least 10^m samples.
inline constexpr std::uint64_t kShortCourse = 100;

// --- Time courses: what pack, pack-nifti and coarse-grain say about what they write.

inline std::string moreThanTimeCourseFileHolds(std::uint64_t s, std::uint64_t t) {
    return counted(static_cast<long long>(s), "course") + " of " + counted(static_cast<long long>(t), "sample") +
           " are more than a time-course file holds";
}

inline std::string scaleValuesForCourses(std::uint64_t values, std::uint64_t courses) {
    return counted(static_cast<long long>(values), "scale value") + " for " +
           counted(static_cast<long long>(courses), "course");
}

// `missing` as describeMissing gives it.
inline std::string missingScaleValue(const std::string& missing) { return missing + " where a scale value belongs"; }

// `hint` follows the sentence as it is ("; --rows reads a course per row"), or is empty.
inline std::string tooShortForAnyEstimate(std::uint64_t t, const std::string& hint) {
    return "courses of " + counted(static_cast<long long>(t), "sample") + ": at least 2 are needed for any estimate" +
           hint;
}

// "the longest, NAME, has N", as both messages about courses of unequal length give it.
inline std::string longestCourse(const std::string& name, std::uint64_t length) {
    return "the longest, " + name + ", has " + std::to_string(length);
}

inline std::string unequalLengths(const std::string& shortest, std::uint64_t shortestLength, const std::string& longest) {
    return "courses of unequal length: the shortest, " + shortest + ", has " +
           counted(static_cast<long long>(shortestLength), "sample") + ", " + longest +
           "; --ragged trim cuts every course to " + std::to_string(shortestLength);
}

inline std::string cutToShortest(const std::string& shortest, std::uint64_t t, const std::string& longest) {
    return "courses of unequal length cut to the shortest, " + shortest + ": " +
           counted(static_cast<long long>(t), "sample") + " each (" + longest + ")";
}

// "5 missing values in 2 courses"; `unit` is "course" or "voxel".
inline std::string missingCount(std::uint64_t values, std::uint64_t courses, const char* unit) {
    return counted(static_cast<long long>(values), "missing value") + " in " + counted(static_cast<long long>(courses), unit);
}

// The two choices besides refusing: "--missing drop leaves those courses out, --missing keep
// packs the values as NaN".
inline std::string missingChoices(const char* unit) {
    return std::string("--missing drop leaves those ") + unit + "s out, --missing keep packs the values as NaN";
}

// A refusal under --missing: `first` describes the first missing value; `noneLeft` when
// --missing drop would leave nothing.
inline std::string firstMissingValue(const std::string& first, std::uint64_t values, std::uint64_t courses,
                                     const char* unit, bool noneLeft) {
    return first + ", the first of " + missingCount(values, courses, unit) + "; " +
           (noneLeft ? std::string("every ") + unit + " holds one, so none is left to pack" : missingChoices(unit));
}

inline std::string leftOutWithMissing(std::uint64_t count, const char* unit, const std::string& list) {
    return "left out " + counted(static_cast<long long>(count), unit) + " with missing values: " + list;
}

inline std::string keptMissingWarning(std::uint64_t values, std::uint64_t courses, const char* unit) {
    return "warning: " + missingCount(values, courses, unit) +
           " packed as NaN; NaN samples are left out of the distance and bias both estimates";
}

// The warning, after "NAME: warning: " (or as Python's UserWarning), about courses of t samples;
// empty when t is long enough.
inline std::string shortCoursesWarning(std::uint64_t t) {
    if (t >= kShortCourse) return {};
    return "courses of " + counted(static_cast<long long>(t), "sample") + " are short for these estimates (fewer than " +
           std::to_string(kShortCourse) + "; the usual advice is at least 10^m samples)";
}

// coarse-grain: `shortCount` of the `scales` leave fewer than kShortCourse samples; `lengths`
// names the first and last of them ("50 samples at scale 2, 10 samples at scale 10").
inline std::string shortScalesWarning(std::uint64_t shortCount, std::uint64_t scales, const std::string& lengths) {
    return "warning: " + std::to_string(shortCount) + " of " + counted(static_cast<long long>(scales), "scale") +
           " leave courses of fewer than " + std::to_string(kShortCourse) + " samples, short for these estimates (" +
           lengths + "; the usual advice is at least 10^m samples)";
}

inline std::string shorterThanScale(std::int32_t t, std::int32_t scale) {
    return "time courses of " + counted(t, "sample") + " are shorter than scale " + std::to_string(scale);
}

inline std::string noMemoryForCourseCount(std::int32_t s) { return "cannot obtain memory for " + counted(s, "time course"); }

// --- Text tables.

inline std::string moreSamplesThanTimeCourseFileHolds() {
    return "more than the " + std::to_string(kLargestBlockBytes / sizeof(float)) + " samples a time-course file holds";
}

inline std::string noMemoryForMoreSamples(std::uint64_t held) {
    return "cannot obtain memory for more than " + counted(static_cast<long long>(held), "sample");
}

inline std::string quotedCellTooLong(std::uint64_t longest) {
    return "a quoted cell of more than " + std::to_string(longest) + " characters (its closing quote missing?)";
}

inline std::string cellTooLong(std::uint64_t longest) {
    return "a cell of more than " + std::to_string(longest) + " characters";
}

// Why a cell that is not a number may be there, when the reader can tell.
enum class NotANumberHint { none, decimalComma, firstRowIsData, rowIndex };

inline std::string notANumber(const std::string& cell, NotANumberHint hint) {
    std::string problem = "'" + shownText(cell, 40) + "' is not a number";
    switch (hint) {
        case NotANumberHint::none: break;
        case NotANumberHint::decimalComma: problem += " (--decimal-comma reads a comma as the decimal mark)"; break;
        case NotANumberHint::firstRowIsData: problem += " (the first row is read as data: --header no)"; break;
        case NotANumberHint::rowIndex: problem += " (column 1 has no name: a row index? --skip-columns 1 leaves it out)"; break;
    }
    return problem;
}

inline std::string rowTooWide(std::uint64_t cells, std::uint64_t firstRowCells) {
    return "row has " + counted(static_cast<long long>(cells), "cell") + ", the first row " +
           counted(static_cast<long long>(firstRowCells), "cell");
}

inline std::string noRowsOfNumbers() { return "no rows of numbers"; }

// A column LIST given to `option` (--columns, --skip-columns) that names what is not there.
inline std::string columnNameNotFound(const std::string& option, const std::string& name, bool hasHeader) {
    const std::string shown = shownText(name, 60);
    return option + ": " + (hasHeader ? "no column named '" + shown + "' in the header"
                                      : "no header row to find column '" + shown + "' in");
}

inline std::string noSuchColumn(const std::string& option, const std::string& which, std::uint64_t width) {
    return option + ": no column " + which + " in a table of " + counted(static_cast<long long>(width), "column");
}

// show --names of a --rows table whose first column is among the samples.
inline std::string firstColumnCannotNameRows() {
    return "the first column is read as samples, so it cannot name the rows; --skip-columns 1 leaves it out, as for pack";
}

// --- Result files: show, join, the multiscale listing.

// `parts` says which estimates are NaN and infinite, and why.
inline std::string undefinedSampleEntropy(std::int32_t undefined, std::int32_t s, const std::string& parts) {
    return "sample entropy is not finite for " + std::to_string(undefined) + " of " + counted(s, "course") + ": " + parts;
}

inline std::string namesForCourses(std::uint64_t names, std::int32_t s, const std::string& results) {
    return counted(static_cast<long long>(names), "name") + " for the " + counted(s, "course") + " of " + results;
}

inline std::string givenTwice(const std::string& other) { return "given twice (also as " + other + ")"; }

inline std::string otherDimension(std::int32_t m, const std::string& first, std::int32_t firstM) {
    return "m = " + std::to_string(m) + ", but " + first + " has m = " + std::to_string(firstM);
}

// `r` and `firstR` as formatFloat writes them.
inline std::string otherTolerance(const std::string& r, const std::string& first, const std::string& firstR) {
    return "r = " + r + ", but " + first + " has r = " + firstR;
}

// A result file whose count of courses is not another's (`other`: a file, or a part of a list).
inline std::string otherCourseCount(std::int32_t s, const std::string& other, std::int64_t otherS) {
    return "holds " + counted(s, "course") + ", but " + other + " holds " + std::to_string(otherS);
}

inline std::string noScaleInName() { return "the name shows no scale (as in courses-s04.res); give --scales LIST"; }

inline std::string scaleAgain(std::int32_t scale, const std::string& other) {
    return "scale " + std::to_string(scale) + " again (also " + other + ")";
}

// --- Parts: split, join and the parts list.

inline std::string tooFewCoursesForParts(std::int32_t s, std::int64_t parts) {
    return counted(s, "time course") + " make at most " + std::to_string(s > 1 ? s : 1) + " parts, not " +
           std::to_string(parts);
}

// Follows the refusal of a PREFIX.parts.json that split cannot read.
inline std::string earlierPartsListUnread() {
    return "it would list an earlier split's parts: remove it, or give another PREFIX";
}

inline std::string removedEarlierParts(std::uint64_t count, const std::string& list) {
    return "removed " + counted(static_cast<long long>(count), "part") + " of the earlier split that this one does not make: " +
           list;
}

inline std::string partsForResults(std::uint64_t parts, std::uint64_t results) {
    return "lists " + counted(static_cast<long long>(parts), "part") + ", but results are given for " +
           std::to_string(results);
}

// `part` names it: "part 2 (x-0002.tc) of x.parts.json".
inline std::string notNamedForPart(const std::string& part) { return "given as " + part + ", but not named for it"; }

inline std::string partsListWarning(const std::string& problem, const std::string& list) {
    return "warning: " + problem + " (--parts-file " + list + " refuses them)";
}

inline std::string joinedTooMany(std::int64_t s) {
    return "the parts hold " + std::to_string(s) + " courses, more than one result file can";
}

// `problem` as the JSON reader gives it.
inline std::string notJson(const std::string& problem) { return "not JSON: " + problem; }

inline std::string noPartsInList() { return "no \"parts\" list"; }

inline std::string partLacksFields(std::uint64_t part) {
    return "part " + std::to_string(part) + " lacks a \"file\" name or a \"courses\" count";
}

inline std::string partsHoldTooMany(std::int64_t total) {
    return "its parts hold more courses (" + std::to_string(total) + ") than one file can";
}

// `said` as the list gives it.
inline std::string partsCountDisagrees(std::int64_t total, const std::string& said) {
    return "its parts hold " + std::to_string(total) + " courses, not the " + said + " it says";
}

inline std::string partsListTooLarge(std::uint64_t mebibytes) {
    return "larger than any parts list (" + std::to_string(mebibytes) + " MiB)";
}

// --- NIfTI images, their voxel records and maps.

inline std::string compressedDataUnreadable() { return "its compressed data cannot be read"; }

inline std::string notNiftiImage() { return "not a NIfTI image (its header size field is neither 348 nor 540)"; }

inline std::string niftiHeaderUnreadable() {
    return "the NIfTI library cannot read its header (an .hdr without its .img?)";
}

inline std::string voxelTypeUnread(const std::string& type) {
    return "voxels of type " + type + " are not numbers this tool reads";
}

inline std::string noMemoryForVoxels(long long values) {
    return "cannot obtain memory for its " + std::to_string(values) + " voxel values";
}

inline std::string voxelDataUnreadable(long long values, int bytes) {
    return "its voxel data cannot be read (" + std::to_string(values) + " values of " + std::to_string(bytes) +
           " bytes expected)";
}

// `shape` as "17x21x3".
inline std::string oneVolume(const std::string& shape) {
    return "a 4-D image of one volume (" + shape + " voxels); a time course needs at least 2 volumes";
}

inline std::string notFourD(long long dimensions, const std::string& shape) {
    return "a " + std::to_string(dimensions) + "-D image of " + shape + " voxels; a 4D image (x, y, z, time) is needed";
}

inline std::string imageTooLarge() { return "too large for a time-course file"; }

inline std::string maskShape(const std::string& shape, long long values, const std::string& imageGrid) {
    return "a mask of " + shape + " voxels (" + std::to_string(values) + " in all) for an image of " + imageGrid +
           "; the mask must be one volume on the image's grid";
}

// `transform`: "sform", "qform" or "transform"; `distance` as formatFloat writes it.
inline std::string maskOffGrid(const std::string& transform, const std::string& distance) {
    return "the mask's " + transform + " puts its voxels up to " + distance +
           " mm from the image's: the mask must be on the image's grid";
}

inline std::string missingVoxelValue(const std::string& voxel, long long volume, bool nan) {
    return "voxel " + voxel + " at volume " + std::to_string(volume) + " is " + (nan ? "NaN" : "infinite");
}

inline std::string noVoxelRecordWarning() {
    return "warning: no voxel record written beside standard output or a device; --voxels-out FILE writes it, for "
           "unpack-nifti --voxels";
}

inline std::string notVoxelRecord() {
    return "not a voxel sidecar of pack-nifti (it needs missing, voxels, checksum and dimensions)";
}

inline std::string recordedDimensions(const std::string& recorded, const std::string& image, const std::string& has) {
    return "records an image of dimensions " + recorded + ", but " + image + " has " + has;
}

inline std::string recordedVoxels(const std::string& count, const std::string& checksum, const std::string& selector,
                                  std::uint64_t voxels, const std::string& voxelChecksum) {
    return "records " + count + " voxels (" + checksum + "), but " + selector + " selects " + std::to_string(voxels) +
           " (" + voxelChecksum + "): not the image and mask the courses were packed from";
}

inline std::string resultsForVoxels(std::int32_t results, const std::string& selector, std::uint64_t voxels) {
    return std::to_string(results) + " results, but " + selector + " selects " + std::to_string(voxels) + " voxels";
}

inline std::string uncheckedSelectionWarning() {
    return "warning: the voxel selection is unchecked; --voxels TIMECOURSES.voxels.json checks it";
}

inline std::string mapNotEncoded() { return "the NIfTI library could not encode the map"; }

// After "nQuillet-data: ", in a build made without the NIfTI library.
inline std::string niftiLibraryMissing(const std::string& command) {
    return command + " needs the NIfTI library, which this build was made without (Debian and Ubuntu package "
                     "libnifti2-dev: install it and build again)";
}

}  // namespace nq
