#include "datatool/text/float_text.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace nq::data {
namespace {

// pandas.read_csv's default missing-value markers, which R's "NA" is one of; the empty cell first.
constexpr std::array<std::string_view, 19> kMissingMarkers = {
    "", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
    "<NA>", "N/A", "NA", "NULL", "NaN", "None", "n/a", "nan", "null"};

// The NaN payloads of the kinds of missing value beyond the markers.
constexpr std::uint32_t kNanText = 0x100;
constexpr std::uint32_t kInfinity = 0x101;
constexpr std::uint32_t kBeyondRange = 0x102;

float missing(std::uint32_t kind) { return std::bit_cast<float>(0x7FC00000u | (kind + 1)); }

std::string_view trimmedView(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The cell as a number (a NaN for NaN, an infinity or a number beyond single precision), or
// nothing when it is not one.
std::optional<float> readNumber(std::string_view cell, bool decimalComma) {
    char small[64];
    std::string large;
    char* text = small;
    if (cell.size() < sizeof small) {
        cell.copy(small, cell.size());
        small[cell.size()] = '\0';
    } else {
        large.assign(cell);
        text = large.data();
    }
    if (decimalComma) {
        // "1,5" is 1.5; a cell with both marks (a thousands separator) is not read as a number.
        if (cell.find('.') != std::string_view::npos) return std::nullopt;
        for (std::size_t i = 0; i < cell.size(); ++i) text[i] = text[i] == ',' ? '.' : text[i];
    }
    if (cell.empty()) return std::nullopt;
    float value = 0.0f;
    // from_chars rounds as strtof does and is several times faster; what it does not take whole
    // (a leading '+', hexadecimal, a number out of range) goes to strtof.
    const char* first = text[0] == '+' && cell.size() > 1 && text[1] != '-' && text[1] != '+' ? text + 1 : text;
    const auto [stop, error] = std::from_chars(first, text + cell.size(), value);
    if (error != std::errc() || stop != text + cell.size()) {
        char* end = nullptr;
        errno = 0;
        value = std::strtof(text, &end);
        if (end != text + cell.size()) return std::nullopt;
        if (std::isinf(value)) return missing(errno == ERANGE ? kBeyondRange : kInfinity);
    }
    if (std::isnan(value)) return missing(kNanText);
    if (std::isinf(value)) return missing(kInfinity);
    return value;
}

}  // namespace

std::optional<float> parseFloatCell(const std::string& text) {
    const std::string_view cell = trimmedView(text);
    if (cell.empty()) return std::nullopt;
    const std::string copy(cell);
    char* end = nullptr;
    // strtof rounds the decimal to single precision once; ERANGE still gives the rounded value
    // (0, a subnormal or infinity), which is what a float can hold.
    const float value = std::strtof(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::optional<float> readSampleCell(std::string_view text, bool decimalComma) {
    const std::string_view cell = trimmedView(text);
    // Most cells are numbers: those starting like one are tried as one first.
    const bool numeric = !cell.empty() && std::string_view("0123456789+-.").find(cell.front()) != std::string_view::npos;
    if (!numeric || !readNumber(cell, decimalComma)) {
        for (std::size_t k = 0; k < kMissingMarkers.size(); ++k) {
            if (cell == kMissingMarkers[k]) return missing(static_cast<std::uint32_t>(k));
        }
    }
    return readNumber(cell, decimalComma);
}

bool isSampleCell(std::string_view text, bool decimalComma) { return readSampleCell(text, decimalComma).has_value(); }

std::string describeMissing(float value) {
    const std::uint32_t kind = (std::bit_cast<std::uint32_t>(value) & 0x3FFFFFu) - 1;
    if (kind == 0) return "empty cell";
    if (kind < kMissingMarkers.size()) {
        std::string quoted = "'";
        return quoted.append(kMissingMarkers[kind]).append("'");
    }
    if (kind == kInfinity) return "infinity";
    if (kind == kBeyondRange) return "a number beyond single precision";
    return "NaN";
}

std::string formatFloat(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[32];
    // The fewest digits that read back to the same float; 9 always do.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value && std::signbit(std::strtof(text, nullptr)) == std::signbit(value)) break;
    }
    return text;
}

}  // namespace nq::data
