// join: the result files of a split file's parts, in order, into one result file.

#include <algorithm>
#include <cstdio>
#include <utility>

#include "datatool/commands/commands.hpp"
#include "datatool/courses/result_set.hpp"
#include "datatool/formats/parts_file.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"

namespace nq::data {
namespace {

// The first way the results disagree with the parts list, in order: the file to name and the
// problem; an empty problem when they agree.
std::pair<std::string, std::string> partsMismatch(const std::string& listName, const PartsList& list,
                                                  const std::vector<std::string>& names, const std::vector<ResultFile>& files) {
    if (names.size() != list.parts.size()) {
        return {listName, partsForResults(list.parts.size(), names.size())};
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
        const Part& part = list.parts[k];
        const std::string which = "part " + std::to_string(k + 1) + " (" + part.file + ") of " + listName;
        if (!namedForPart(names[k], part)) return {names[k], notNamedForPart(which)};
        if (files[k].s != part.courses) {
            return {names[k], otherCourseCount(files[k].s, which, part.courses)};
        }
    }
    return {};
}

// Without --parts-file: one line on standard error when the parts list beside the first result
// file (as split names it) disagrees with the results, which then are most likely not the parts
// of one split (stale parts of an earlier one, or some left out). A list that is not there or
// cannot be read says nothing.
void warnAboutListBeside(const std::vector<std::string>& names, const std::vector<ResultFile>& files) {
    const std::string listName = partsListBeside(names.front());
    PartsList list;
    FileFailure quiet;
    if (listName.empty() || !readPartsList(listName, list, &quiet)) return;
    const auto [where, problem] = partsMismatch(listName, list, names, files);
    if (problem.empty()) return;
    reportFileProblem(where, partsListWarning(problem, listName));
}

}  // namespace

int runJoin(const Arguments& arguments) {
    ParsedArguments parsed;
    const std::string problem = scanArguments(arguments, {}, {"--parts-file"}, parsed);
    if (!problem.empty()) return usageError("join: " + problem);
    const std::string listName = parsed.value("--parts-file", "");
    Arguments files = parsed.files;
    if (files.size() < 2) return usageError("join takes one or more RESULTS files and an OUT file");
    const std::string output = files.back();
    files.pop_back();
    std::vector<std::string> inputs = files;
    inputs.push_back(listName);
    if (const std::string twice = standardInputTwice(inputs); !twice.empty()) return usageError("join: " + twice);
    if (outputReplacesAnInput({output}, inputs)) return 1;

    PartsList list;
    if (!listName.empty() && !readPartsList(listName, list)) return 1;
    std::vector<ResultFile> parts;
    if (!loadAgreeingResults(files, parts)) return 1;
    if (!listName.empty()) {
        if (const auto [where, problem] = partsMismatch(listName, list, files, parts); !problem.empty()) {
            reportFileProblem(where, problem);
            return 1;
        }
    } else {
        warnAboutListBeside(files, parts);
    }

    std::int64_t s = 0;
    for (const auto& part : parts) s += part.s;
    if (s > INT32_MAX) {
        reportFileProblem(output, joinedTooMany(s));
        return 1;
    }
    EntropyResults joined;
    if (!obtainEntropyResults(static_cast<std::int32_t>(s), joined)) {
        reportFileProblem(output, noMemoryForResults(static_cast<std::int32_t>(s)));
        return 1;
    }
    std::int64_t at = 0;
    for (const auto& part : parts) {
        std::copy_n(part.results.sampleEntropy.get(), part.s, joined.sampleEntropy.get() + at);
        std::copy_n(part.results.approximateEntropy.get(), part.s, joined.approximateEntropy.get() + at);
        at += part.s;
    }
    return writeResults(output, static_cast<std::int32_t>(s), parts.front().m, parts.front().r, joined) ? 0 : 1;
}

}  // namespace nq::data
