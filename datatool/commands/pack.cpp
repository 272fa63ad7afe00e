// pack: a text table of numbers into a time-course file, with each course's scale value. The
// table is read once into its samples; courses of unequal length and missing samples are dealt
// with by rule, and the file is written course by course from the samples as read.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "datatool/commands/commands.hpp"
#include "datatool/courses/course_checks.hpp"
#include "datatool/formats/text_table.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"
#include "io/scale_rule.hpp"
#include "io/scale_values.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {
namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
// Courses are gathered from the stored rows this many samples at a time.
constexpr std::uint64_t kPiece = 1 << 16;

struct PackSettings {
    TableOptions table;
    ScaleRule scale = ScaleRule::sd;
    std::string scaleFile;
    MissingRule missing = MissingRule::refuse;
    bool trim = false;
    std::string tableName;  // as given ("-" for standard input)
    std::string shownTable;  // as messages name it
    std::string output;
};

// Copies samples [from, from + count) of course k.
void gather(const TextTable& table, std::uint64_t k, std::uint64_t from, std::uint64_t count, float* out) {
    for (std::uint64_t i = 0; i < count; ++i) out[i] = table.sample(k, from + i);
}

// Hands the first t samples of course k to `use` piece by piece, each gathered into `piece`
// (kPiece samples, or t when less); stops at the first piece `use` refuses.
template <typename Use>
bool forEachPiece(const TextTable& table, std::uint64_t k, std::uint64_t t, std::vector<float>& piece, Use&& use) {
    for (std::uint64_t from = 0; from < t; from += kPiece) {
        const std::uint64_t count = std::min(kPiece, t - from);
        gather(table, k, from, count, piece.data());
        if (!use(piece.data(), count)) return false;
    }
    return true;
}

// The end of each course: one past its last sample that is not missing (0 for none).
std::vector<std::uint32_t> courseEnds(const TextTable& table) {
    std::vector<std::uint32_t> ends(table.courses(), 0);
    if (table.byRows) {
        for (std::uint64_t k = 0; k < table.rows; ++k) {
            std::uint64_t end = table.storedLength(k);
            while (end > 0 && std::isnan(table.sample(k, end - 1))) --end;
            ends[k] = static_cast<std::uint32_t>(end);
        }
    } else {
        std::uint64_t at = 0;
        for (std::uint64_t r = 0; r < table.rows; ++r) {
            for (std::uint64_t k = 0; k < table.width; ++k, ++at) {
                if (!std::isnan(table.samples.at(at))) ends[k] = static_cast<std::uint32_t>(r + 1);
            }
        }
    }
    return ends;
}

// Overwrites `first` with each course's first missing sample before t (kNone when it has none)
// and counts them.
std::uint64_t findMissing(const TextTable& table, std::uint64_t t, std::vector<std::uint32_t>& first) {
    std::fill(first.begin(), first.end(), kNone);
    std::uint64_t count = 0;
    if (table.byRows) {
        for (std::uint64_t k = 0; k < table.rows; ++k) {
            for (std::uint64_t i = 0; i < t; ++i) {
                if (!std::isnan(table.sample(k, i))) continue;
                ++count;
                if (first[k] == kNone) first[k] = static_cast<std::uint32_t>(i);
            }
        }
    } else {
        for (std::uint64_t r = 0; r < t; ++r) {
            for (std::uint64_t k = 0; k < table.width; ++k) {
                if (!std::isnan(table.samples.at(r * table.width + k))) continue;
                ++count;
                if (first[k] == kNone) first[k] = static_cast<std::uint32_t>(r);
            }
        }
    }
    return count;
}

std::uint64_t argExtreme(const std::vector<std::uint32_t>& ends, bool longest) {
    const auto at = longest ? std::max_element(ends.begin(), ends.end()) : std::min_element(ends.begin(), ends.end());
    return static_cast<std::uint64_t>(at - ends.begin());
}

// The scale value of every kept course; false, reported, when a scale file does not fit.
bool scaleValues(const PackSettings& settings, const TextTable& table, const std::vector<std::uint64_t>& kept,
                 std::uint64_t t, std::vector<float>& scales) {
    scales.assign(kept.size(), 1.0f);
    if (!settings.scaleFile.empty()) {
        TableOptions plain;
        plain.header = HeaderRule::no;
        TextTable given;
        if (!readTextTable(settings.scaleFile, plain, given)) return false;
        std::vector<float> values;
        for (std::uint64_t i = 0; i < given.samples.size; ++i) {
            const float v = given.samples.at(i);
            if (std::isnan(v)) {
                reportFileProblem(shownName(settings.scaleFile), missingScaleValue(describeMissing(v)));
                return false;
            }
            values.push_back(v);
        }
        if (values.size() != table.courses()) {
            reportFileProblem(shownName(settings.scaleFile), scaleValuesForCourses(values.size(), table.courses()));
            return false;
        }
        for (std::size_t j = 0; j < kept.size(); ++j) scales[j] = values[kept[j]];
        return true;
    }
    if (settings.scale == ScaleRule::one) return true;
    std::vector<float> piece(static_cast<std::size_t>(std::min(t, kPiece)));
    for (std::size_t j = 0; j < kept.size(); ++j) {
        DeviationSums sums{true};
        forEachPiece(table, kept[j], t, piece, [&](const float* x, std::uint64_t n) {
            sums.addToMean(x, n);
            return true;
        });
        forEachPiece(table, kept[j], t, piece, [&](const float* x, std::uint64_t n) {
            sums.addToSquares(x, n);
            return true;
        });
        scales[j] = sums.deviation(settings.scale == ScaleRule::sd1);
    }
    return true;
}

bool writeCourses(const PackSettings& settings, const TextTable& table, const std::vector<std::uint64_t>& kept,
                  std::uint64_t t, const std::vector<float>& scales) {
    const auto putSamples = [&](OutputBytes& out) {
        std::vector<float> piece(static_cast<std::size_t>(std::min(t, kPiece)));
        const auto put = [&](float* x, std::uint64_t n) {
            // Every kind of missing value goes into the file as the one quiet NaN.
            for (std::uint64_t i = 0; i < n; ++i) {
                if (std::isnan(x[i])) x[i] = std::numeric_limits<float>::quiet_NaN();
            }
            return putLittleEndianFloats(out, x, static_cast<std::int64_t>(n));
        };
        for (const std::uint64_t k : kept) {
            if (!forEachPiece(table, k, t, piece, put)) return false;
        }
        return true;
    };
    return writeOutput(settings.output, timeCourseBytes(static_cast<std::int32_t>(kept.size()),
                                                        static_cast<std::int32_t>(t), scales.data(), putSamples));
}

int refuseShort(const std::string& name, std::uint64_t t, const char* hint) {
    reportFileProblem(name, tooShortForAnyEstimate(t, hint));
    return 1;
}

// The length every course is packed with: all of them when the courses are of equal length, else
// (with --ragged trim) the shortest one's, said on standard error. `ends` is each course's end.
// False, reported, when the courses are refused.
bool settleLength(const PackSettings& settings, const TextTable& table, const std::vector<std::uint32_t>& ends,
                  std::uint64_t& t) {
    const std::string& name = settings.shownTable;
    t = table.byRows ? 0 : table.rows;
    for (std::uint64_t k = 0; k < table.rows && table.byRows; ++k) t = std::max(t, table.storedLength(k));
    if (ends.empty()) return true;
    const std::uint64_t shortest = argExtreme(ends, false);
    const std::uint64_t longest = argExtreme(ends, true);
    if (ends[shortest] < t) {
        const std::string longestOne = longestCourse(table.courseName(longest), ends[longest]);
        if (!settings.trim) {
            reportFileProblem(name, unequalLengths(table.courseName(shortest), ends[shortest], longestOne));
            return false;
        }
        t = ends[shortest];
        reportFileProblem(name, cutToShortest(table.courseName(shortest), t, longestOne));
    }
    if (t < 2) {
        refuseShort(name, t, "");
        return false;
    }
    if (!timeCourseCountsFit(table.courses(), t)) {
        reportFileProblem(name, moreThanTimeCourseFileHolds(table.courses(), t));
        return false;
    }
    return true;
}

// The courses to pack under --missing: refused (reported), those without a missing value before
// t (listed on standard error), or all of them. `firstMissing` is each course's first missing
// sample before t.
bool chooseCourses(const PackSettings& settings, const TextTable& table, const std::vector<std::uint32_t>& firstMissing,
                   std::uint64_t missing, std::vector<std::uint64_t>& kept) {
    const std::uint64_t s = table.courses();
    std::uint64_t withMissing = 0;
    std::uint64_t first = kNone;  // the course holding the first missing value in file order
    for (std::uint64_t k = 0; k < s; ++k) {
        if (firstMissing[k] == kNone) {
            if (settings.missing != MissingRule::keep) kept.push_back(k);
            continue;
        }
        ++withMissing;
        if (first == kNone || (!table.byRows && firstMissing[k] < firstMissing[first])) first = k;
    }
    const std::string& name = settings.shownTable;
    if (settings.missing == MissingRule::keep) {
        for (std::uint64_t k = 0; k < s; ++k) kept.push_back(k);
        return true;
    }
    if (missing == 0) return true;
    const std::uint64_t at = firstMissing[first];
    if (settings.missing == MissingRule::refuse || kept.empty()) {
        const std::string where = name + ":" + std::to_string(table.lineOfSample(first, at)) + ":" +
                                  std::to_string(table.columnOfSample(first, at));
        reportFileProblem(where, firstMissingValue(describeMissing(table.sample(first, at)), missing, withMissing, "course",
                                                   settings.missing == MissingRule::drop));
        return false;
    }
    std::string list;
    for (std::uint64_t k = 0; k < s; ++k) {
        if (firstMissing[k] != kNone) list += (list.empty() ? "" : ", ") + table.courseName(k);
    }
    reportFileProblem(name, leftOutWithMissing(withMissing, "course", list));
    return true;
}

int pack(const PackSettings& settings) {
    const std::string& name = settings.shownTable;
    TextTable table;
    if (!readTextTable(settings.tableName, settings.table, table)) return 1;
    // A row index written beside the data would be packed as one more course. Columns listed
    // with --columns are as asked.
    if (const UnnamedFirstColumn first = unnamedFirstColumn(table); first.read && settings.table.columns.empty()) {
        if (first.base >= 0 && settings.table.header == HeaderRule::automatic) {
            reportFileProblem(name, rowIndexRefused(first.base));
            return 1;
        }
        reportFileProblem(name, rowIndexWarning(first.base));
    }
    // By columns, a single row gives courses of one sample: refused before anything per course is obtained.
    if (!table.byRows && table.rows < 2) return refuseShort(name, table.rows, "; --rows reads a course per row");
    std::vector<std::uint32_t> ends = courseEnds(table);
    std::uint64_t t = 0;
    if (!settleLength(settings, table, ends, t)) return 1;
    std::vector<std::uint32_t>& firstMissing = ends;  // the ends are no longer needed
    const std::uint64_t missing = findMissing(table, t, firstMissing);
    std::vector<std::uint64_t> kept;
    if (!chooseCourses(settings, table, firstMissing, missing, kept)) return 1;
    std::vector<float> scales;
    if (!scaleValues(settings, table, kept, t, scales)) return 1;
    if (missing > 0 && settings.missing == MissingRule::keep) {
        std::uint64_t withMissing = 0;
        for (const std::uint32_t f : firstMissing) withMissing += f != kNone ? 1 : 0;
        warnKeptMissing(name, missing, withMissing, "course");
    }
    if (table.courses() > 0) warnShortCourses(name, t);
    return writeCourses(settings, table, kept, t, scales) ? 0 : 1;
}

}  // namespace

int runPack(const Arguments& arguments) {
    ParsedArguments parsed;
    const std::string problem =
        scanArguments(arguments, {"--rows", "--decimal-comma"},
                      {"--scale", "--scale-file", "--header", "--columns", "--skip-columns", "--separator", "--missing", "--ragged"},
                      parsed);
    if (!problem.empty()) return usageError("pack: " + problem);
    PackSettings settings;
    TableOptions& options = settings.table;
    options.byRows = parsed.has("--rows");
    options.decimalComma = parsed.has("--decimal-comma");
    const auto scale = parseScaleRule(parsed.value("--scale", "sd"));
    if (!scale) return usageError(std::string("--scale takes ") + kScaleRuleChoices);
    settings.scale = *scale;
    settings.scaleFile = parsed.value("--scale-file", "");
    if (parsed.has("--scale") && parsed.has("--scale-file")) return usageError("pack takes --scale or --scale-file, not both");
    const std::string header = parsed.value("--header", "auto");
    if (header != "auto" && header != "yes" && header != "no") return usageError("--header takes auto, yes or no");
    options.header = header == "yes" ? HeaderRule::yes : header == "no" ? HeaderRule::no : HeaderRule::automatic;
    if (parsed.has("--columns") && parsed.has("--skip-columns")) {
        return usageError("pack takes --columns or --skip-columns, not both");
    }
    for (const char* option : {"--columns", "--skip-columns"}) {
        if (!parsed.has(option)) continue;
        const std::string list = parsed.value(option, "");
        if (const std::string bad = columnListProblem(list); !bad.empty()) return usageError(std::string(option) + ": " + bad);
        (std::string_view(option) == "--columns" ? options.columns : options.skipColumns) = list;
    }
    if (parsed.has("--separator")) {
        const std::string given = parsed.value("--separator", "");
        if (given == "tab" || given == "\\t" || given == "\t") {
            options.separator = '\t';
        } else if (given == "space" || given == "blank" || given == " ") {
            options.separator = ' ';
        } else if (given.size() == 1 && given.find_first_of("\"#.+-0123456789eE\r\n") == std::string::npos) {
            options.separator = given[0];
        } else {
            return usageError("--separator takes one character (or tab, space), not '" + given + "'");
        }
        if (options.decimalComma && options.separator == ',') {
            return usageError("--decimal-comma reads commas as decimal marks, so they cannot separate cells");
        }
    }
    const auto missing = parseMissingRule(parsed.value("--missing", "refuse"));
    if (!missing) return usageError("--missing takes refuse, drop or keep");
    settings.missing = *missing;
    const std::string ragged = parsed.value("--ragged", "refuse");
    if (ragged != "refuse" && ragged != "trim") return usageError("--ragged takes refuse or trim");
    settings.trim = ragged == "trim";
    if (parsed.files.size() != 2) return usageError("pack takes a TABLE and a TIMECOURSES file");
    settings.tableName = parsed.files[0];
    settings.shownTable = shownName(settings.tableName);
    settings.output = parsed.files[1];
    if (const std::string twice = standardInputTwice({settings.tableName, settings.scaleFile}); !twice.empty()) {
        return usageError("pack: " + twice);
    }
    if (outputReplacesAnInput({settings.output}, {settings.tableName, settings.scaleFile})) return 1;
    return pack(settings);
}

}  // namespace nq::data
