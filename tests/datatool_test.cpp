#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "datatool/float_text.hpp"

namespace nq::data {
namespace {

TEST(FormatFloat, ReadsBackToTheSameBits) {
    // Every exponent, with varied mantissas, and the edges.
    std::uint32_t state = 1;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1664525u + 1013904223u;
        const float value = std::bit_cast<float>(state);
        if (std::isnan(value)) continue;
        const std::string text = formatFloat(value);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), state) << text;
    }
    for (float value : {0.0f, -0.0f, 1e-45f, -1e-45f, 3.40282347e38f, 1.17549435e-38f, 0.1f, 0.2f, 1.0f / 3.0f}) {
        const std::string text = formatFloat(value);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), std::bit_cast<std::uint32_t>(value))
            << text;
    }
}

TEST(FormatFloat, SpellsOutTheSpecialValuesAndUsesFewDigits) {
    EXPECT_EQ(formatFloat(std::bit_cast<float>(0xFFC00000u)), "nan");
    EXPECT_EQ(formatFloat(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(formatFloat(-std::numeric_limits<float>::infinity()), "-inf");
    EXPECT_EQ(formatFloat(0.2f), "0.2");
    EXPECT_EQ(formatFloat(-0.0f), "-0");
    EXPECT_EQ(formatFloat(3.80930842e-09f), "3.8093084e-09");
}

TEST(ParseFloatCell, TakesWholeCellsOnly) {
    EXPECT_EQ(parseFloatCell(" 1.5 "), 1.5f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*parseFloatCell("0.1")), std::bit_cast<std::uint32_t>(0.1f));
    EXPECT_TRUE(std::isnan(*parseFloatCell("NaN")));
    EXPECT_EQ(parseFloatCell("-inf"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(parseFloatCell("1e39"), std::numeric_limits<float>::infinity());
    EXPECT_FALSE(parseFloatCell(""));
    EXPECT_FALSE(parseFloatCell("1.5x"));
    EXPECT_FALSE(parseFloatCell("name"));
}

}  // namespace
}  // namespace nq::data
