/*
 * Parses scale numbers and LISTs of them, and converts between a scale and the file name that
 * carries it. parseScaleList builds on parsePositiveCount for both ends of a range, and
 * scaleFromName uses it for the digits it finds. scaleFileName gets its padding from zeroPadded.
 */
#include "datatool/courses/scale_list.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace nq::data {
namespace {

// Scale numbers in file names have at least this many digits.
constexpr int kScaleDigits = 2;

}  // namespace

std::optional<std::int32_t> parsePositiveCount(const std::string& text) {
    // 2^31 - 1 has ten digits, and any ten digits fit the 64-bit sum, so the range check can wait
    // until after the loop.
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::vector<std::int32_t>> parseScaleList(const std::string& text, std::string& problem) {
    std::vector<std::int32_t> scales;
    std::size_t at = 0;
    while (true) {
        // Without a further comma the item runs to the end of the text. A trailing comma leaves an
        // empty last item, which is refused below.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const std::size_t dash = item.find('-');
        // With no dash, substr(0, npos) is the whole item and `high` equals `low`: "4" is handled
        // as 4-4.
        const auto low = parsePositiveCount(item.substr(0, dash));
        const auto high = dash == std::string::npos ? low : parsePositiveCount(item.substr(dash + 1));
        if (!low || !high) {
            problem = "'" + item + "' is not a scale (a positive integer) or a range of scales (like 1-20)";
            return std::nullopt;
        }
        if (*high < *low) {
            problem = "the range '" + item + "' runs downwards";
            return std::nullopt;
        }
        // Counted before anything is appended, so 1-2000000000 is refused without filling memory.
        // The sum is 64-bit because it could overflow 32 bits.
        if (static_cast<std::int64_t>(scales.size()) + *high - *low + 1 > kMostScales) {
            problem = "more than " + std::to_string(kMostScales) + " scales";
            return std::nullopt;
        }
        // A 32-bit counter would overflow when stepping past a range that ends at 2^31 - 1.
        for (std::int64_t scale = *low; scale <= *high; ++scale) scales.push_back(static_cast<std::int32_t>(scale));
        if (comma == text.size()) break;
        at = comma + 1;
    }
    // Sorting a copy brings repeats together and keeps the caller's order: "3,1-4" is refused for
    // 3.
    std::vector<std::int32_t> sorted = scales;
    std::sort(sorted.begin(), sorted.end());
    const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
    if (twice != sorted.end()) {
        problem = "scale " + std::to_string(*twice) + " is named twice";
        return std::nullopt;
    }
    return scales;
}

std::string scaleFileName(const std::string& prefix, std::int32_t scale, std::int32_t largest) {
    // With a largest scale of 120 the width is 3, so scale 4 becomes "-s004".
    const int width = std::max<int>(kScaleDigits, static_cast<int>(std::to_string(largest).size()));
    return prefix + "-s" + zeroPadded(scale, width) + ".tc";
}

std::optional<std::int32_t> scaleFromName(const std::string& name) {
    const std::string base = std::filesystem::path(name).filename().string();
    // Searches from the right, so "a-s04.b-sub.tc" passes over "-sub" and gives 4. The stop at 0
    // is needed: at - 1 would wrap to npos and start the search again from the end.
    for (std::size_t at = base.rfind("-s"); at != std::string::npos; at = at == 0 ? std::string::npos : base.rfind("-s", at - 1)) {
        std::size_t end = at + 2;
        while (end < base.size() && base[end] >= '0' && base[end] <= '9') ++end;
        if (end > at + 2 && (end == base.size() || base[end] == '.')) return parsePositiveCount(base.substr(at + 2, end - at - 2));
    }
    return std::nullopt;
}

std::string zeroPadded(std::int64_t number, int width) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

}  // namespace nq::data
