#pragma once
// Counts and lists of scales given on the command line.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nq::data {

// The most scales one LIST may name: far beyond any multiscale curve, and small enough that a
// mistyped range cannot ask for gigabytes.
inline constexpr std::int32_t kMostScales = 10000;

// The whole of `text` as a decimal integer from 1 to 2^31 - 1 (no sign, no blanks); nothing
// otherwise.
std::optional<std::int32_t> parsePositiveCount(const std::string& text);

// A LIST of scales: comma-separated items, each a positive integer (`4`) or an ascending range
// (`1-20`), no scale twice, at most kMostScales in all. Gives the scales in the order named, or
// nothing with `problem` saying what is wrong.
std::optional<std::vector<std::int32_t>> parseScaleList(const std::string& text, std::string& problem);

// The file of one scale: PREFIX-s04.tc, the number with at least two digits so that the files
// sort in order, more when the largest scale of the set needs them.
std::string scaleFileName(const std::string& prefix, std::int32_t scale, std::int32_t largest);

// The scale that a file's name shows: the last "-sNN" of its base name that ends it or is
// followed by a dot ("courses-s04.res" is 4, as `nQuillet -i P-s04.tc -o P-s04.res` keeps it);
// nothing when there is none.
std::optional<std::int32_t> scaleFromName(const std::string& name);

// "7" padded with zeros to at least `width` digits, more when the number needs them.
std::string zeroPadded(std::int64_t number, int width);

}  // namespace nq::data
