// coarse-grain: one time-course file per scale, for multiscale entropy.

#include <algorithm>
#include <cstdio>

#include "datatool/commands/commands.hpp"
#include "datatool/courses/coarse_grain.hpp"
#include "datatool/courses/course_checks.hpp"
#include "datatool/courses/scale_list.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

// One line on standard error when some scales leave courses shorter than the estimates want:
// how many scales, and the lengths at the first of them and at the largest.
void warnShortScales(const std::string& name, std::int32_t t, const std::vector<std::int32_t>& scales) {
    std::vector<std::int32_t> short_;
    for (const std::int32_t scale : scales) {
        // Whole division: the samples left over at the end of a course do not count, so 1000
        // samples at scale 30 give 33. The caller has already refused scales larger than t, which
        // keeps this at 1 or more.
        if (static_cast<std::uint64_t>(t / scale) < kShortCourse) short_.push_back(scale);
    }
    if (short_.empty()) return;
    // The list may give scales in any order. Sorted, the front is the smallest short scale, with
    // the longest of the short courses, and the back is the largest, with the shortest. If 1000
    // samples are short at scales 20 and 10, the line gives 100 samples at scale 10, then 50 at
    // scale 20.
    std::sort(short_.begin(), short_.end());
    auto at = [&](std::int32_t scale) { return counted(t / scale, "sample") + " at scale " + std::to_string(scale); };
    std::string lengths = at(short_.front());
    // With a single short scale, front and back are the same and would be said twice.
    if (short_.size() > 1) lengths += ", " + at(short_.back());
    reportFileProblem(name, shortScalesWarning(short_.size(), scales.size(), lengths));
}

}  // namespace

// Returns 2 for a bad command line before reading anything, and 1 for failures after that. The
// input is read once, and each scale is computed from it directly.
int runCoarseGrain(const Arguments& arguments) {
    ParsedArguments parsed;
    std::string problem = scanArguments(arguments, {"--rescale"}, {"--scales"}, parsed);
    if (!problem.empty()) return usageError("coarse-grain: " + problem);
    const std::string list = parsed.value("--scales", "");
    const bool rescale = parsed.has("--rescale");
    const Arguments& files = parsed.files;
    if (!parsed.has("--scales")) return usageError("coarse-grain needs --scales LIST");
    const auto scales = parseScaleList(list, problem);
    if (!scales) return usageError("--scales " + list + ": " + problem);
    if (files.size() != 2 || files[1].empty()) return usageError("coarse-grain takes a TIMECOURSES file and a PREFIX");
    const std::string& input = files[0];
    const std::string& prefix = files[1];

    TimeCourseSet set;
    if (!loadCourseFile(input, set)) return 1;
    const std::int32_t largest = *std::max_element(scales->begin(), scales->end());
    // Refused as a whole when even one scale has no full window, before output names are made. A
    // set without courses passes and still gets its file per scale.
    if (set.s > 0 && largest > set.t) {
        reportFileProblem(shownName(input), shorterThanScale(set.t, largest));
        return 1;
    }
    // Only a warning: the files are written all the same and the exit status stays 0.
    if (set.s > 0) warnShortScales(shownName(input), set.t, *scales);
    std::vector<std::string> names;
    for (const std::int32_t scale : *scales) names.push_back(scaleFileName(prefix, scale, largest));
    // Checked for all the names together, ahead of the first write, so a clash at a later scale
    // does not leave earlier files behind.
    if (outputReplacesAnInput(names, {input})) return 1;
    // One file after another, each whole or not at all.
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Fresh for each scale, so just one coarse set is held beside the input at a time.
        TimeCourseSet coarse;
        if (!coarseGrain(set, (*scales)[k], rescale, coarse)) {
            reportFileProblem(names[k], noMemoryForCourseCount(set.s));
            return 1;
        }
        if (!writeTimeCourses(names[k], coarse.s, coarse.t, coarse.scales.get(), coarse.samples.get())) return 1;
    }
    return 0;
}

}  // namespace nq::data
