/*
 * Maps a word to its MissingRule and sends the two course warnings through reportFileProblem under
 * the file's name.
 */
#include "datatool/courses/course_checks.hpp"

#include <cstdio>

#include "io/data_report.hpp"
#include "io/report.hpp"

namespace nq::data {

// The match is exact, so "Drop" or an empty text gives nullopt.
std::optional<MissingRule> parseMissingRule(const std::string& text) {
    if (text == "refuse") return MissingRule::refuse;
    if (text == "drop") return MissingRule::drop;
    if (text == "keep") return MissingRule::keep;
    return std::nullopt;
}

void warnKeptMissing(const std::string& name, std::uint64_t values, std::uint64_t courses, const char* unit) {
    reportFileProblem(name, keptMissingWarning(values, courses, unit));
}

void warnShortCourses(const std::string& name, std::uint64_t t) {
    // Courses of exactly kShortCourse samples are long enough to pass silently.
    if (t >= kShortCourse) return;
    reportFileProblem(name, "warning: " + shortCoursesWarning(t));
}

}  // namespace nq::data
