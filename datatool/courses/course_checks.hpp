#pragma once
// What pack and pack-nifti share about the courses they write (beside io/scale_rule.hpp): what to
// do with missing samples, and the warnings about courses that are too short or hold NaN.

#include <cstdint>
#include <optional>
#include <string>

#include "io/data_report.hpp"

namespace nq::data {

enum class MissingRule { refuse, drop, keep };

std::optional<MissingRule> parseMissingRule(const std::string& text);

// One line on standard error: the kept missing values and what they do to the estimates.
void warnKeptMissing(const std::string& name, std::uint64_t values, std::uint64_t courses, const char* unit);

// One line on standard error when courses of t samples are short for the estimates.
void warnShortCourses(const std::string& name, std::uint64_t t);

}  // namespace nq::data
