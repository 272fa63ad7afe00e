#pragma once
// Single-precision values as text and back, and the cells of a table that hold no usable value.

#include <optional>
#include <string>
#include <string_view>

namespace nq::data {

// The whole of `text` (surrounding blanks allowed) as a float, rounded once from the decimal
// (or "nan", "inf", "-inf", any case); nothing when it is not a number.
std::optional<float> parseFloatCell(const std::string& text);

// Shortest text that reads back as the same float bits where the sign of a NaN does not count:
// up to 9 significant digits, and "nan", "inf", "-inf" spelled out.
std::string formatFloat(float value);

// A table cell as a sample: a finite float, or, for a missing value (an empty cell, a marker
// such as NA, n/a or null as pandas and R write them, NaN, an infinity, or a number beyond single
// precision), a quiet NaN whose payload tells which kind it was. `decimalComma` reads "1,5" as
// 1.5. Nothing when the cell is neither a number nor a missing value.
std::optional<float> readSampleCell(std::string_view text, bool decimalComma);

// True when `text` reads as a number or a missing value (so a first row of such cells is data).
bool isSampleCell(std::string_view text, bool decimalComma);

// What a NaN from readSampleCell stood for: "empty cell", "'NA'", "NaN", "infinity",
// "a number beyond single precision".
std::string describeMissing(float missing);

}  // namespace nq::data
