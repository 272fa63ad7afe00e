#pragma once
// Single-precision values as text and back.

#include <optional>
#include <string>

namespace nq::data {

// The whole of `text` (surrounding blanks allowed) as a float, rounded once from the decimal
// (or "nan", "inf", "-inf", any case); nothing when it is not a number.
std::optional<float> parseFloatCell(const std::string& text);

// Shortest text that reads back as the same float bits where the sign of a NaN does not count:
// up to 9 significant digits, and "nan", "inf", "-inf" spelled out.
std::string formatFloat(float value);

}  // namespace nq::data
