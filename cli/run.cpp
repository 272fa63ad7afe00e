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
namespace {

// Beyond this length a course's counters are not worth holding for several courses at once.
constexpr std::int32_t kLongestCourseCountedTogether = 1 << 16;

}  // namespace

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
    // Short courses are counted a few at a time and their estimates formed together; long ones,
    // whose counting outweighs their sums by far, one at a time in the counters of one.
    const std::int32_t together = courseLength <= kLongestCourseCountedTogether ? kCoursesTogether : 1;
    MatchCounts counts[kCoursesTogether];
    MatchWorkspace workspace;
    EntropyResults results;
    bool obtained = obtainEntropyResults(settings.s, results) &&
                    obtainMatchWorkspace(anyWork ? courseLength : 0, settings.m, kernel, workspace);
    for (std::int32_t c = 0; c < together && obtained; ++c) obtained = obtainMatchCounts(courseLength, counts[c]);
    if (!obtained) {
        reportFileProblem(settings.inputName, noMemoryForCourses(settings.s, settings.t));
        return 1;
    }

    float sumM[kCoursesTogether];
    std::int32_t lengths[kCoursesTogether];
    CourseEntropy entropies[kCoursesTogether];
    std::fill(lengths, lengths + kCoursesTogether, settings.t);
    for (std::int32_t first = 0; first < settings.s; first += together) {
        const std::int32_t these = std::min(settings.s - first, together);
        for (std::int32_t c = 0; c < these; ++c) {
            const std::int32_t k = first + c;
            if (k == blocks.first + blocks.held && !readNextCourses(input, blocks)) return 1;
            const float* course = blocks.samples.get() + static_cast<std::int64_t>(k - blocks.first) * settings.t;
            sumM[c] = countTemplateMatches(course, settings.t, settings.m, blocks.scales[k] * settings.r, counts[c],
                                           workspace);
        }
        finishTimeCourses(sumM, counts, lengths, these, settings.m, workspace, entropies);
        for (std::int32_t c = 0; c < these; ++c) {
            results.sampleEntropy[first + c] = entropies[c].sampleEntropy;
            results.approximateEntropy[first + c] = entropies[c].approximateEntropy;
        }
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
