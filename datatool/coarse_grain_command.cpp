// coarse-grain: one time-course file per scale, for multiscale entropy.

#include <algorithm>

#include "datatool/coarse_grain.hpp"
#include "datatool/commands.hpp"
#include "datatool/scale_list.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"

namespace nq::data {

// Settles the arguments first, so a usage error (2) comes before the input is opened. It then
// loads the whole input once and derives each scale's file from that one set in memory.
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
    if (!loadTimeCourses(input, set)) return 1;
    const std::int32_t largest = *std::max_element(scales->begin(), scales->end());
    // A course shorter than the largest scale cannot fill even one window: 100 samples allow scale
    // 100 but not 101. Testing the largest covers the smaller ones, and a set without courses has
    // nothing to be too short.
    if (set.s > 0 && largest > set.t) {
        reportFileProblem(input, "time courses of " + counted(set.t, "sample") + " are shorter than scale " +
                                     std::to_string(largest));
        return 1;
    }
    // Names are all made before the first write, so that the check below sees each output and a
    // clash with the input leaves no file written.
    std::vector<std::string> names;
    for (const std::int32_t scale : *scales) names.push_back(scaleFileName(prefix, scale, largest));
    if (outputIsAnInput(names, {input})) return 1;
    // One file after another, each whole or not at all.
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Each scale starts from `set`, not from the previous scale's result, and its buffers are
        // released before the next. A failure here ends the run with the files of earlier scales
        // already written.
        TimeCourseSet coarse;
        if (!coarseGrain(set, (*scales)[k], rescale, coarse)) {
            reportFileProblem(names[k], "cannot obtain memory for " + counted(set.s, "time course"));
            return 1;
        }
        if (!writeTimeCourses(names[k], coarse.s, coarse.t, coarse.scales.get(), coarse.samples.get())) return 1;
    }
    return 0;
}

}  // namespace nq::data
