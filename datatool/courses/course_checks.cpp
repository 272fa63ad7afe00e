#include "datatool/courses/course_checks.hpp"

#include <cstdio>

#include "io/report.hpp"

namespace nq::data {

std::optional<MissingRule> parseMissingRule(const std::string& text) {
    if (text == "refuse") return MissingRule::refuse;
    if (text == "drop") return MissingRule::drop;
    if (text == "keep") return MissingRule::keep;
    return std::nullopt;
}

std::string missingCount(std::uint64_t values, std::uint64_t courses, const char* unit) {
    return counted(static_cast<long long>(values), "missing value") + " in " + counted(static_cast<long long>(courses), unit);
}

std::string missingChoices(const char* unit) {
    return std::string("--missing drop leaves those ") + unit + "s out, --missing keep packs the values as NaN";
}

void warnKeptMissing(const std::string& name, std::uint64_t values, std::uint64_t courses, const char* unit) {
    std::fprintf(stderr,
                 "%s: warning: %s packed as NaN; NaN samples are left out of the distance and bias both estimates\n",
                 name.c_str(), missingCount(values, courses, unit).c_str());
}

void warnShortCourses(const std::string& name, std::uint64_t t) {
    if (t >= kShortCourse) return;
    std::fprintf(stderr,
                 "%s: warning: courses of %s are short for these estimates (fewer than %llu; the usual advice is at "
                 "least 10^m samples)\n",
                 name.c_str(), counted(static_cast<long long>(t), "sample").c_str(),
                 static_cast<unsigned long long>(kShortCourse));
}

}  // namespace nq::data
