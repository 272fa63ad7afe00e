// show: a result file as CSV (one row per course), with the courses' names when asked.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "datatool/commands/commands.hpp"
#include "datatool/courses/course_names.hpp"
#include "datatool/formats/text_table.hpp"
#include "datatool/text/csv_field.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/listing.hpp"
#include "io/report.hpp"
#include "io/result_file.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {

// Counts the undefined sample entropies and reports them in one line, or says nothing when there
// are none. Approximate entropy is not looked at. With m = 2, three NaN and one infinite value
// give a total of 4 and the parts "NaN for 3 (no match of length m = 2), infinite for 1 (no match
// of length m + 1 = 3)".
void summariseUndefined(const std::string& name, const ResultFile& results) {
    std::int32_t nan = 0, infinite = 0;
    for (std::int32_t k = 0; k < results.s; ++k) {
        nan += std::isnan(results.results.sampleEntropy[k]) ? 1 : 0;
        infinite += std::isinf(results.results.sampleEntropy[k]) ? 1 : 0;
    }
    if (nan + infinite == 0) return;
    std::string parts;
    if (nan > 0) parts = "NaN for " + std::to_string(nan) + " (no match of length m = " + std::to_string(results.m) + ")";
    if (infinite > 0) {
        // The std::string in the middle makes this a string concatenation; two plain literals
        // cannot be added.
        parts += (parts.empty() ? "" : ", ") + std::string("infinite for ") + std::to_string(infinite) +
                 " (no match of length m + 1 = " + std::to_string(results.m + 1) + ")";
    }
    reportFileProblem(name, undefinedSampleEntropy(nan + infinite, results.s, parts));
}

int runShow(const Arguments& arguments) {
    // Looked for before scanArguments, whose option lists here do not include --multiscale. The
    // other command receives the arguments unchanged, this flag among them.
    if (std::find(arguments.begin(), arguments.end(), "--multiscale") != arguments.end()) {
        return runShowMultiscale(arguments);
    }
    ParsedArguments parsed;
    std::string problem =
        scanArguments(arguments, {"--comment", "--rows"}, {"--names", "--header", "--columns", "--skip-columns"}, parsed);
    if (!problem.empty()) return usageError("show: " + problem);
    if (parsed.files.size() != 1) return usageError("show takes one RESULTS file");
    NamesRequest request;
    if (problem = namesRequest(parsed, request); !problem.empty()) return usageError("show: " + problem);
    const std::string& name = parsed.files[0];
    // The results and the table of names cannot both come from standard input, which can be read
    // through only once.
    if (problem = standardInputTwice({name, request.table}); !problem.empty()) return usageError("show: " + problem);
    ResultFile results;
    if (!loadResultFile(name, results)) return 1;
    std::vector<std::string> names;
    // Reading the names has to wait for the results, because it is given their number of courses.
    if (!readCourseNames(request, results.s, name, names)) return 1;
    Listing listing;
    if (parsed.has("--comment")) printText(listing, "# s=%d m=%d r=%s\n", results.s, results.m, formatFloat(results.r).c_str());
    // m and r on every row, so that each row stands alone once the listings of several runs are joined.
    const std::string settings = std::to_string(results.m) + "," + formatFloat(results.r);
    // The column order here must match the row format below, where settings fills both m and r.
    putText(listing, "course,m,r,sample_entropy,approximate_entropy\n");
    for (std::int32_t k = 0; k < results.s; ++k) {
        // Without names the course is its index, counted from 0. A name goes through csvField
        // because it may hold a comma or a quote, which would otherwise break the row.
        const std::string course = names.empty() ? std::to_string(k) : csvField(names[static_cast<std::size_t>(k)]);
        printText(listing, "%s,%s,%s,%s\n", course.c_str(), settings.c_str(),
                  formatFloat(results.results.sampleEntropy[k]).c_str(),
                  formatFloat(results.results.approximateEntropy[k]).c_str());
    }
    // The summary comes only after the listing has been finished successfully. Undefined values do
    // not change the exit status, which stays 0.
    if (!finishListing(listing)) return 1;
    summariseUndefined(shownName(name), results);
    return 0;
}

}  // namespace nq::data
