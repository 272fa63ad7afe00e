// split: a time-course file into parts of whole courses, in order, with a list of the parts.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "datatool/commands/commands.hpp"
#include "datatool/courses/scale_list.hpp"
#include "datatool/formats/parts_file.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {
namespace {

// Courses per part: K parts as equal as can be (the larger first), or parts of N courses with
// a shorter last one. A file without courses gives one empty part.
std::vector<std::int32_t> partSizes(std::int32_t s, std::optional<std::int32_t> parts, std::optional<std::int32_t> courses) {
    std::vector<std::int32_t> sizes;
    if (parts) {
        for (std::int32_t k = 0; k < *parts; ++k) sizes.push_back(s / *parts + (k < s % *parts ? 1 : 0));
    } else {
        for (std::int32_t done = 0; done < s; done += std::min(*courses, s - done)) {
            sizes.push_back(std::min(*courses, s - done));
        }
        if (sizes.empty()) sizes.push_back(0);
    }
    return sizes;
}

// The parts an earlier split with this PREFIX listed that this split does not write, so that no
// stale part outlives its list (a glob over the parts would take them in). Only names of this
// PREFIX's parts, beside the list, are taken from it; the input is never among them. False,
// reported, when the earlier list cannot be read: its parts could then not be told.
bool staleParts(const std::string& listName, const std::string& prefix, const std::string& input,
                const std::vector<std::string>& names, std::vector<std::string>& stale) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(listName, ec))) return true;
    PartsList earlier;
    FileFailure failure;
    if (!readPartsList(listName, earlier, &failure)) {
        std::fprintf(stderr, "%s; %s\n", failure.text.c_str(), earlierPartsListUnread().c_str());
        return false;
    }
    const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
    auto among = [](const std::vector<std::string>& list, const std::string& name) {
        const std::filesystem::path normal = std::filesystem::path(name).lexically_normal();
        return std::any_of(list.begin(), list.end(),
                           [&](const std::string& n) { return std::filesystem::path(n).lexically_normal() == normal; });
    };
    for (const Part& part : earlier.parts) {
        if (!isPartName(part.file, prefix)) continue;
        const std::string name = (folder / part.file).string();
        if (among(names, name) || among(stale, name)) continue;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(name, ec))) continue;
        // Standard input redirected from an earlier part is that part's file.
        if (std::filesystem::equivalent(name, isStandardInput(input) ? "/dev/stdin" : input, ec)) continue;
        stale.push_back(name);
    }
    return true;
}

// Removes the stale parts, saying so in one line; false, reported, when one cannot be removed.
bool removeStaleParts(const std::string& listName, const std::vector<std::string>& names,
                      const std::vector<std::string>& stale) {
    std::vector<std::string> removed;
    for (const std::string& name : stale) {
        std::error_code ec;
        // A part just written under another spelling of its name stays.
        if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return std::filesystem::equivalent(n, name, ec); })) {
            continue;
        }
        if (!std::filesystem::remove(name, ec) && ec) {
            reportSystemError(name, ec.value());
            return false;
        }
        removed.push_back(name);
    }
    if (removed.empty()) return true;
    const std::string which = removed.size() == 1 ? removed.front() : removed.front() + " to " + removed.back();
    reportFileProblem(listName, removedEarlierParts(removed.size(), which));
    return true;
}

}  // namespace

int runSplit(const Arguments& arguments) {
    ParsedArguments parsed;
    const std::string problem = scanArguments(arguments, {}, {"--parts", "--courses"}, parsed);
    if (!problem.empty()) return usageError("split: " + problem);
    if (parsed.has("--parts") == parsed.has("--courses")) return usageError("split takes one of --parts K and --courses N");
    const std::string option = parsed.has("--parts") ? "--parts" : "--courses";
    const std::optional<std::int32_t> count = parsePositiveCount(parsed.value(option, ""));
    if (!count) return usageError(option + " takes a positive whole number, not '" + parsed.value(option, "") + "'");
    const std::optional<std::int32_t> parts = option == "--parts" ? count : std::nullopt;
    const std::optional<std::int32_t> courses = option == "--courses" ? count : std::nullopt;
    const Arguments& files = parsed.files;
    if (files.size() != 2 || files[1].empty()) return usageError("split takes a TIMECOURSES file and a PREFIX");
    const std::string& input = files[0];
    const std::string& prefix = files[1];

    // The parts' names depend on the input's count; the list's name does not.
    const std::string listName = prefix + ".parts.json";
    if (outputReplacesAnInput({listName}, {input})) return 1;
    TimeCourseSet set;
    if (!loadCourseFile(input, set)) return 1;
    if (parts && *parts > std::max(set.s, 1)) {
        reportFileProblem(shownName(input), tooFewCoursesForParts(set.s, *parts));
        return 1;
    }
    const std::vector<std::int32_t> sizes = partSizes(set.s, parts, courses);

    PartsList list;
    list.source = std::filesystem::path(input).filename().string();
    list.courses = set.s;
    list.samplesPerCourse = set.t;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        names.push_back(partFileName(prefix, k + 1, sizes.size()));
        list.parts.push_back({std::filesystem::path(names.back()).filename().string(), sizes[k]});
    }
    if (outputReplacesAnInput(names, {input})) return 1;
    std::vector<std::string> stale;
    if (!staleParts(listName, prefix, input, names, stale)) return 1;
    // Each part is written whole or not at all, and the list last: it is there only when every
    // part is.
    std::int64_t first = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        if (!writeTimeCourses(names[k], sizes[k], set.t, set.scales.get() + first,
                              set.samples.get() + first * set.t)) {
            return 1;
        }
        first += sizes[k];
    }
    if (!writePartsList(listName, list)) return 1;
    return removeStaleParts(listName, names, stale) ? 0 : 1;
}

}  // namespace nq::data
