// show --multiscale: the sample entropy of each course over scales, and its complexity index.

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <optional>

#include "datatool/commands/commands.hpp"
#include "datatool/courses/course_names.hpp"
#include "datatool/courses/result_set.hpp"
#include "datatool/courses/scale_list.hpp"
#include "datatool/formats/text_table.hpp"
#include "datatool/text/csv_field.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/listing.hpp"
#include "io/report.hpp"

namespace nq::data {

// Pairs each result file with a scale by position, either from --scales or from the file names,
// and keeps `files`, `scales` and `results` in that same order throughout. Only the columns are
// put in ascending scale order, through an index.
int runShowMultiscale(const Arguments& arguments) {
    ParsedArguments parsed;
    std::string problem = scanArguments(arguments, {"--multiscale", "--rows"},
                                        {"--names", "--header", "--columns", "--skip-columns", "--scales"}, parsed);
    if (!problem.empty()) return usageError("show --multiscale: " + problem);
    const std::string list = parsed.value("--scales", "");
    const Arguments& files = parsed.files;
    if (files.empty()) return usageError("show --multiscale takes one RESULTS file per scale");
    NamesRequest request;
    if (problem = namesRequest(parsed, request); !problem.empty()) return usageError("show --multiscale: " + problem);
    // The names table counts as an input too, since standard input can be read only once and may
    // stand for just one of them.
    Arguments inputs = files;
    inputs.push_back(request.table);
    if (problem = standardInputTwice(inputs); !problem.empty()) return usageError("show --multiscale: " + problem);

    std::vector<std::int32_t> scales;
    if (parsed.has("--scales")) {
        const auto given = parseScaleList(list, problem);
        if (!given) return usageError("--scales " + list + ": " + problem);
        // The list is matched to the files by position, so the counts must be equal before
        // scales[k] is read for each file below.
        if (given->size() != files.size()) {
            return usageError("--scales names " + std::to_string(given->size()) + " scales for " +
                              std::to_string(files.size()) + " RESULTS files");
        }
        scales = *given;
        // A file's name that shows its scale is the surer record: a list that says otherwise
        // would label every column of the listing wrongly.
        for (std::size_t k = 0; k < files.size(); ++k) {
            // A name that shows no scale is accepted here, as the list supplies it.
            const auto named = scaleFromName(files[k]);
            if (named && *named != scales[k]) {
                return usageError("--scales gives scale " + std::to_string(scales[k]) + " for " + files[k] +
                                  ", whose name shows scale " + std::to_string(*named));
            }
        }
    } else {
        // Without --scales the names are the only source, so a name that shows no scale ends the
        // run.
        for (const auto& file : files) {
            const auto scale = scaleFromName(file);
            if (!scale) {
                reportFileProblem(file, noScaleInName());
                return 1;
            }
            // A repeated scale would give two columns with the same heading and count twice in the
            // index. `scales` grows in step with `files`, so position k also finds the earlier
            // file to name in the message.
            for (std::size_t k = 0; k < scales.size(); ++k) {
                if (scales[k] == *scale) {
                    reportFileProblem(file, scaleAgain(*scale, files[k]));
                    return 1;
                }
            }
            scales.push_back(*scale);
        }
    }

    std::vector<ResultFile> results;
    if (!loadAgreeingResults(files, results)) return 1;
    const std::int32_t s = results.front().s;
    // The rows below read every file at the same course number, so a file with fewer courses would
    // be read past its end.
    for (std::size_t k = 1; k < results.size(); ++k) {
        if (results[k].s != s) {
            reportFileProblem(files[k], otherCourseCount(results[k].s, files.front(), s));
            return 1;
        }
    }
    std::vector<std::string> names;
    // Read only now because the number of names is checked against s, which the results supply.
    if (!readCourseNames(request, s, files.front(), names)) return 1;

    // Sorts positions instead of the files, so that one k still reaches the matching scale, result
    // and name. Scales 3, 1, 2 give the order 1, 2, 0 and the columns sampen_s1, sampen_s2,
    // sampen_s3.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scales[a] < scales[b]; });
    std::string header = "course";
    for (const std::size_t k : order) header += ",sampen_s" + std::to_string(scales[k]);
    Listing listing;
    printText(listing, "%s,complexity_index\n", header.c_str());
    for (std::int32_t course = 0; course < s; ++course) {
        // Without names, courses are numbered from 0; a given name goes through csvField so that
        // it stays one cell.
        std::string row = names.empty() ? std::to_string(course) : csvField(names[static_cast<std::size_t>(course)]);
        // The index is summed in double over ascending scales and rounded once; a NaN or
        // infinite term carries through.
        double index = 0.0;
        for (const std::size_t k : order) {
            const float value = results[k].results.sampleEntropy[course];
            index += value;
            row += ',';
            row += formatFloat(value);
        }
        printText(listing, "%s,%s\n", row.c_str(), formatFloat(static_cast<float>(index)).c_str());
    }
    // The notes on undefined values follow only a listing that was finished, in the order of its
    // columns, and do not change the status.
    if (!finishListing(listing)) return 1;
    for (const std::size_t k : order) summariseUndefined(shownName(files[k]), results[k]);
    return 0;
}

}  // namespace nq::data
