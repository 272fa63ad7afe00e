#include "cli/run.hpp"

#include <algorithm>

#include "cli/command_line.hpp"
#include "engine/entropy.hpp"
#include "engine/match_counts.hpp"
#include "engine/match_kernel.hpp"
#include "engine/template_matching.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/time_course_file.hpp"

namespace nq {

int runTool(int argc, const char* const* argv, RunReport* report) {
    return runToolWith(chooseMatchKernel(), argc, argv, report);
}

int runToolWith(const MatchKernel& kernel, int argc, const char* const* argv, RunReport* report) {
    RunSettings settings;
    settings.outputName.clear();
    int usageStatus = 0;
    if (!parseCommandLine(argc, argv, settings, usageStatus)) return usageStatus;
    if (!settings.outputName.empty() && outputIsAnInput({settings.outputName}, {settings.inputName})) return 1;

    TimeCourseInput input;
    if (!openTimeCourses(settings.inputName, input)) return 1;
    // The file's header replaces whatever -s and -t gave.
    settings.s = input.s;
    settings.t = input.t;
    settings.m = std::max(settings.m, kLeastDimension);
    // Judged from the header alone, so that courses too short are refused before anything large
    // is obtained.
    if (settings.s > 0 && settings.t < settings.m) {
        reportFileProblem(settings.inputName, shorterThanDimension(settings.t, settings.m));
        return 1;
    }
    // The courses are read a block at a time as they are measured; the first block before the
    // run's work memory is obtained, so that input which ends early obtains nothing for them.
    TimeCourseBlocks blocks;
    if (!readTimeCourseScales(input, blocks) || !readNextCourses(input, blocks)) return 1;

    // Without courses a header's t asks for nothing: no course of that length is ever measured.
    const std::int32_t courseLength = settings.s > 0 ? settings.t : 0;
    // Nor does a run whose every tolerance matches nothing or everything need work memory.
    bool anyWork = false;
    for (std::int32_t k = 0; k < settings.s && !anyWork; ++k) anyWork = toleranceNeedsWork(blocks.scales[k] * settings.r);
    MatchCounts counts;
    MatchWorkspace workspace;
    EntropyResults results;
    if (!obtainMatchCounts(courseLength, counts) || !obtainEntropyResults(settings.s, results) ||
        !obtainMatchWorkspace(anyWork ? courseLength : 0, settings.m, kernel, workspace)) {
        reportFileProblem(settings.inputName, noMemoryForCourses(settings.s, settings.t));
        return 1;
    }

    for (std::int32_t k = 0; k < settings.s; ++k) {
        if (k == blocks.first + blocks.held && !readNextCourses(input, blocks)) return 1;
        const float* course = blocks.samples.get() + static_cast<std::int64_t>(k - blocks.first) * settings.t;
        const CourseEntropy entropy =
            measureTimeCourse(course, settings.t, settings.m, settings.r, blocks.scales[k], counts, workspace);
        results.sampleEntropy[k] = entropy.sampleEntropy;
        results.approximateEntropy[k] = entropy.approximateEntropy;
    }
    input = TimeCourseInput{};  // closes the file
    if (report != nullptr) *report = RunReport{workspace.kernel, workspace.trace};

    if (!settings.outputName.empty() &&
        !writeResults(settings.outputName, settings.s, settings.m, settings.r, results)) {
        return 1;
    }
    return 0;
}

}  // namespace nq
