// pack-nifti: one time course per selected voxel of a 4D NIfTI image, with the record of the
// voxels beside it.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "datatool/commands/commands.hpp"
#include "datatool/commands/nifti_arguments.hpp"
#include "datatool/courses/course_checks.hpp"
#include "datatool/formats/nifti_image.hpp"
#include "datatool/formats/voxel_sidecar.hpp"
#include "io/data_report.hpp"
#include "io/output_file.hpp"
#include "io/output_target.hpp"
#include "io/report.hpp"
#include "io/scale_rule.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {
namespace {

// Applies the missing-value rule to the selection: refuses (reported), or lists what drop leaves
// out, or warns about what keep packs. False when refused.
bool applyMissingRule(const Selection& selection, MissingRule rule) {
    // Past this return withMissing has at least one entry, which the front() call below relies on.
    if (selection.withMissing.empty()) return true;
    const std::string& name = selection.imageName;
    // Under drop, a selection in which every chosen voxel has a missing value is refused as well,
    // since nothing would be left to pack: 5 chosen with 5 missing is refused, while 5 chosen with
    // 4 missing goes on with one voxel.
    if (rule == MissingRule::refuse || (rule == MissingRule::drop && selection.withMissing.size() == selection.chosen.size())) {
        const std::int64_t v = selection.withMissing.front();
        // The value is read back from the image so that the message can tell NaN from another
        // missing value.
        const float value = selection.sample(v, selection.firstMissingVolume);
        reportFileProblem(name, firstMissingValue(missingVoxelValue(selection.voxelName(v), selection.firstMissingVolume,
                                                                    std::isnan(value)),
                                                  selection.missingValues, selection.withMissing.size(), "voxel",
                                                  rule == MissingRule::drop));
        return false;
    }
    if (rule == MissingRule::keep) {
        warnKeptMissing(name, selection.missingValues, selection.withMissing.size(), "voxel");
        return true;
    }
    std::string list;
    // The separator is empty for the first name only, so the list has no leading space.
    for (const std::int64_t v : selection.withMissing) list += (list.empty() ? "" : " ") + selection.voxelName(v);
    reportFileProblem(name, leftOutWithMissing(selection.withMissing.size(), "voxel", list));
    return true;
}

}  // namespace

// Everything is computed in memory first, and nothing is written before writeOutputs. A nonzero
// status from the argument scan is passed on as it is; later failures return 1.
int runPackNifti(const Arguments& arguments) {
    PackNiftiArguments scanned;
    if (const int status = scanPackNiftiArguments(arguments, scanned); status != 0) return status;
    const ParsedArguments& parsed = scanned.parsed;
    const std::string& output = parsed.files[1];
    // The record goes beside a file; beside standard output or a device ("-.voxels.json",
    // "/dev/null.voxels.json") only where --voxels-out says.
    std::string sidecar = parsed.value("--voxels-out", "");
    OutputTarget target;
    // A nonzero result from resolveOutputTarget counts as a file too, and target.kind is then not
    // looked at. A name that does not exist yet (absent) is also a file in this sense.
    const bool file = resolveOutputTarget(output, target) != 0 || target.kind == OutputTarget::Kind::regular ||
                      target.kind == OutputTarget::Kind::absent;
    // The default name is used only when the option is absent: an output of out.tc gives
    // out.tc.voxels.json. An empty sidecar from here on means that no record is written.
    if (!parsed.has("--voxels-out") && file) sidecar = output + ".voxels.json";
    std::vector<std::string> outputNames = {output};
    if (!sidecar.empty()) outputNames.push_back(sidecar);
    // This comes before the image is read. The record's name is checked along with the output's,
    // because either could name the image or the mask.
    if (outputIsAnInput(outputNames, {parsed.files[0], parsed.value("--mask", "")})) return 1;
    Selection selection;
    if (!selectVoxels(parsed.files[0], parsed.value("--mask", ""), selection)) return 1;
    if (!applyMissingRule(selection, scanned.missing)) return 1;
    // The order of this vector fixes the course numbers: course k belongs to voxels[k]. The same
    // vector goes to voxelSidecar below, so the record and the courses agree by position.
    const std::vector<std::int64_t> voxels = selection.after(scanned.missing);
    const nifti_image* image = selection.image.get();
    const auto s = static_cast<std::int32_t>(voxels.size());
    const auto t = static_cast<std::int32_t>(image->nt);
    if (!timeCourseCountsFit(static_cast<std::uint64_t>(s), static_cast<std::uint64_t>(t))) {
        reportFileProblem(selection.imageName, moreThanTimeCourseFileHolds(static_cast<std::uint64_t>(s),
                                                                            static_cast<std::uint64_t>(t)));
        return 1;
    }
    if (s > 0) warnShortCourses(selection.imageName, static_cast<std::uint64_t>(t));
    // Courses lie one after another, t samples each: with t = 200, course 3 starts at sample 600.
    // The factors are widened before multiplying, since 100000 courses of 30000 samples make
    // 3000000000, more than an int32 holds.
    std::vector<float> samples(static_cast<std::size_t>(s) * static_cast<std::size_t>(t));
    std::vector<float> scales(static_cast<std::size_t>(s), 1.0f);
    for (std::int32_t k = 0; k < s; ++k) {
        float* course = samples.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(t);
        for (std::int32_t i = 0; i < t; ++i) {
            course[i] = selection.sample(voxels[static_cast<std::size_t>(k)], i);
            // Infinities become NaN too, so a non-finite sample has a single form in the packed
            // courses. This has to be finished for the whole course before scaleValueOf reads it.
            if (!std::isfinite(course[i])) course[i] = std::numeric_limits<float>::quiet_NaN();
        }
        scales[static_cast<std::size_t>(k)] = scaleValueOf(scanned.scale, course, static_cast<std::size_t>(t), true);
    }
    const std::string record = voxelSidecar(selection, voxels, scanned.missing, scanned.scale);
    // The courses and their record of voxels reach their names together or not at all: courses
    // without it could be put back at the wrong voxels.
    std::vector<PlannedOutput> outputs = {
        {output, timeCourseBytes(s, t, scales.data(), samples.data())}};
    if (!sidecar.empty()) outputs.push_back(textOutput(sidecar, record));
    if (!writeOutputs(outputs)) return 1;
    // The warning follows a successful write and leaves the exit status at 0. It applies when the
    // output is not a file and --voxels-out gave no name.
    if (sidecar.empty()) {
        reportFileProblem(output, noVoxelRecordWarning());
    }
    return 0;
}

}  // namespace nq::data
