/*
 * Turns the naming options into a NamesRequest, then reads the names that it describes.
 * namesRequest checks the usage without opening the table; readCourseNames opens it later, once
 * the number of courses is known. An empty table name carries "no names wanted" from the first
 * step to the second.
 */
#include "datatool/courses/course_names.hpp"

#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"

namespace nq::data {

std::string namesRequest(const ParsedArguments& parsed, NamesRequest& request) {
    request = NamesRequest{};
    request.table = parsed.value("--names", "");
    if (parsed.has("--names") && request.table.empty()) return "--names takes a TABLE";
    // These options only say how to read the table, so without --names they would have no effect
    // and are refused.
    for (const char* option : {"--rows", "--header", "--columns", "--skip-columns"}) {
        if (parsed.has(option) && !parsed.has("--names")) {
            return std::string(option) + " describes the table of --names TABLE, which is not given";
        }
    }
    if (parsed.has("--columns") && parsed.has("--skip-columns")) return "--columns or --skip-columns, not both";
    for (const char* option : {"--columns", "--skip-columns"}) {
        if (!parsed.has(option)) continue;
        // An empty list is a problem here too, because further on an empty string means that no
        // list was given.
        if (const std::string bad = columnListProblem(parsed.value(option, "")); !bad.empty()) {
            return std::string(option) + ": " + bad;
        }
    }
    const std::string header = parsed.value("--header", "auto");
    if (header != "auto" && header != "yes" && header != "no") return "--header takes auto, yes or no";
    request.options.header = header == "yes" ? HeaderRule::yes : header == "no" ? HeaderRule::no : HeaderRule::automatic;
    request.options.byRows = parsed.has("--rows");
    request.options.columns = parsed.value("--columns", "");
    request.options.skipColumns = parsed.value("--skip-columns", "");
    return {};
}

bool readCourseNames(const NamesRequest& request, std::int32_t s, const std::string& results, std::vector<std::string>& names) {
    names.clear();
    if (request.table.empty()) return true;
    const bool read = request.options.byRows ? readRowLabels(request.table, request.options, names)
                                             : readTableNames(request.table, request.options, names);
    if (!read) return false;
    // Names are matched to courses by position, so one too few or too many could shift the labels.
    // On this failure `names` stays filled and is not to be used.
    if (names.size() != static_cast<std::size_t>(s)) {
        reportFileProblem(shownName(request.table), namesForCourses(names.size(), s, shownName(results)));
        return false;
    }
    return true;
}

}  // namespace nq::data
