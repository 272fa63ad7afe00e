#pragma once
// How a writer of time-course files finds each course's scale value when the caller gives none,
// by the names every front end takes: sd (population standard deviation), sd1 (sample standard
// deviation, n - 1) or one (1.0). A caller with values of its own passes those instead.

#include <cstddef>
#include <optional>
#include <string_view>

namespace nq {

enum class ScaleRule { sd, sd1, one };

// The names as a usage message lists them.
inline constexpr char kScaleRuleChoices[] = "sd, sd1 or one";

std::optional<ScaleRule> parseScaleRule(std::string_view text);
const char* scaleRuleName(ScaleRule rule);

// The scale value of x[0..n-1] under `rule` (standardDeviation's sums; with `finiteOnly` NaN and
// infinite samples are left out).
float scaleValueOf(ScaleRule rule, const float* x, std::size_t n, bool finiteOnly);

}  // namespace nq
