// join: the result files of a split file's parts, in order, into one result file.

#include <algorithm>

#include "datatool/commands.hpp"
#include "datatool/parts_file.hpp"
#include "datatool/result_set.hpp"
#include "datatool/standard_input.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"

namespace nq::data {
namespace {

// Checks the results against the parts list, in order; reports the first mismatch.
bool matchParts(const std::string& listName, const PartsList& list, const std::vector<std::string>& names,
                const std::vector<ResultFile>& files) {
    // The sizes must agree before the loop, which uses one index for the list, the names and the
    // loaded files.
    if (names.size() != list.parts.size()) {
        reportFileProblem(listName, "lists " + counted(static_cast<long long>(list.parts.size()), "part") +
                                        ", but results are given for " + std::to_string(names.size()));
        return false;
    }
    // The k-th result is held against the k-th part, so the right files in the wrong order are
    // refused. Messages count parts from 1.
    for (std::size_t k = 0; k < names.size(); ++k) {
        const Part& part = list.parts[k];
        const std::string which = "part " + std::to_string(k + 1) + " (" + part.file + ") of " + listName;
        if (!namedForPart(names[k], part)) {
            reportFileProblem(names[k], "given as " + which + ", but not named for it");
            return false;
        }
        // A matching name is not enough: results for 40 courses given for a part of 50 would shift
        // the courses of every later part.
        if (files[k].s != part.courses) {
            reportFileProblem(names[k], "holds " + counted(files[k].s, "course") + ", but " + which + " holds " +
                                            std::to_string(part.courses));
            return false;
        }
    }
    return true;
}

}  // namespace

// Argument errors return 2 and failures on files 1. The output is written in the last statement,
// after all checks have passed and the joined arrays are filled.
int runJoin(const Arguments& arguments) {
    ParsedArguments parsed;
    const std::string problem = scanArguments(arguments, {}, {"--parts-file"}, parsed);
    if (!problem.empty()) return usageError("join: " + problem);
    const std::string listName = parsed.value("--parts-file", "");
    Arguments files = parsed.files;
    // The last name is the output, so two names are the least that leave one result file.
    if (files.size() < 2) return usageError("join takes one or more RESULTS files and an OUT file");
    const std::string output = files.back();
    files.pop_back();
    std::vector<std::string> inputs = files;
    // The parts list joins the inputs for the standard-input and overwrite checks, but stays out
    // of `files`, which are loaded as results.
    inputs.push_back(listName);
    if (const std::string twice = standardInputTwice(inputs); !twice.empty()) return usageError("join: " + twice);
    if (outputIsAnInput({output}, inputs)) return 1;

    PartsList list;
    if (!listName.empty() && !readPartsList(listName, list)) return 1;
    std::vector<ResultFile> parts;
    if (!loadAgreeingResults(files, parts)) return 1;
    if (!listName.empty() && !matchParts(listName, list, files, parts)) return 1;

    // The sum is 64-bit because each part's count may fit 32 bits when the total does not: two
    // parts of 1500000000 courses make 3000000000, above the limit of 2147483647.
    std::int64_t s = 0;
    for (const auto& part : parts) s += part.s;
    if (s > INT32_MAX) {
        reportFileProblem(output, "the parts hold " + std::to_string(s) + " courses, more than one result file can");
        return 1;
    }
    EntropyResults joined;
    // The narrowing cast relies on the limit test above.
    if (!obtainEntropyResults(static_cast<std::int32_t>(s), joined)) {
        reportFileProblem(output, "cannot obtain memory for " + std::to_string(s) + " results");
        return 1;
    }
    // `at` is where the next part starts in both joined arrays; parts of 3, 2 and 4 courses are
    // copied to 0, 3 and 5, so courses keep the order of the command line.
    std::int64_t at = 0;
    for (const auto& part : parts) {
        std::copy_n(part.results.sampleEntropy.get(), part.s, joined.sampleEntropy.get() + at);
        std::copy_n(part.results.approximateEntropy.get(), part.s, joined.approximateEntropy.get() + at);
        at += part.s;
    }
    // The joined file carries m and r of the first part.
    return writeResults(output, static_cast<std::int32_t>(s), parts.front().m, parts.front().r, joined) ? 0 : 1;
}

}  // namespace nq::data
