#include "datatool/float_text.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nq::data {

std::optional<float> parseFloatCell(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::nullopt;
    const std::size_t last = text.find_last_not_of(" \t\r");
    const std::string cell = text.substr(first, last - first + 1);
    char* end = nullptr;
    errno = 0;
    // strtof rounds the decimal to single precision once; ERANGE still gives the rounded value
    // (0, a subnormal or infinity), which is what a float can hold.
    const float value = std::strtof(cell.c_str(), &end);
    if (end != cell.c_str() + cell.size()) return std::nullopt;
    return value;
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
