/*
 * Turns the rule names into ScaleRule values and back, and applies a rule to one course's samples.
 */
#include "io/scale_rule.hpp"

#include "io/scale_values.hpp"

namespace nq {

std::optional<ScaleRule> parseScaleRule(std::string_view text) {
    // Names match exactly, case included: "SD" gives nullopt.
    if (text == "sd") return ScaleRule::sd;
    if (text == "sd1") return ScaleRule::sd1;
    if (text == "one") return ScaleRule::one;
    return std::nullopt;
}

const char* scaleRuleName(ScaleRule rule) {
    switch (rule) {
        case ScaleRule::sd: return "sd";
        case ScaleRule::sd1: return "sd1";
        case ScaleRule::one: return "one";
    }
    return "sd";
}

float scaleValueOf(ScaleRule rule, const float* x, std::size_t n, bool finiteOnly) {
    // Returns before x is read, so the samples and n have no effect under this rule.
    if (rule == ScaleRule::one) return 1.0f;
    return standardDeviation(x, n, rule == ScaleRule::sd1, finiteOnly);
}

}  // namespace nq
