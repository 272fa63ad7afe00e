#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "datatool/float_text.hpp"
#include "datatool/json_text.hpp"
#include "datatool/text_table.hpp"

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

TEST(ReadSampleCell, TellsNumbersMissingValuesAndText) {
    struct Case {
        const char* cell;
        bool decimalComma;
        const char* missing;  // the description of a missing value, or null for a number
    };
    const Case cases[] = {
        {"", false, "empty cell"},          {"  ", false, "empty cell"},   {"NA", false, "'NA'"},
        {" n/a ", false, "'n/a'"},          {"N/A", false, "'N/A'"},       {"null", false, "'null'"},
        {"#N/A", false, "'#N/A'"},          {"NaN", false, "'NaN'"},       {"nan(1)", false, "NaN"},
        {"inf", false, "infinity"},         {"-Infinity", false, "infinity"}, {"1e400", false, "a number beyond single precision"},
        {"-3.5e38", false, "a number beyond single precision"},            {"1,5", true, nullptr},
        {"3.4028235e38", false, nullptr},   {"1e-45", false, nullptr},     {"-0", false, nullptr},
    };
    for (const Case& c : cases) {
        const auto value = readSampleCell(c.cell, c.decimalComma);
        ASSERT_TRUE(value.has_value()) << c.cell;
        if (c.missing) {
            EXPECT_TRUE(std::isnan(*value)) << c.cell;
            EXPECT_EQ(describeMissing(*value), c.missing) << c.cell;
        } else {
            EXPECT_TRUE(std::isfinite(*value)) << c.cell;
        }
    }
    EXPECT_EQ(readSampleCell("1,5", true), 1.5f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*readSampleCell("0.1", false)), std::bit_cast<std::uint32_t>(0.1f));
    for (const char* text : {"x", "1,5", "1.5x", "NA NA", "--1"}) EXPECT_FALSE(readSampleCell(text, false)) << text;
    EXPECT_FALSE(readSampleCell("1.234,5", true));
}

TEST(ReadSampleCell, RoundsEveryDecimalAsStrtofDoes) {
    // Decimals of 1 to 12 digits over the whole exponent range, subnormals and the edge of
    // overflow included, with and without a '+'.
    std::uint64_t state = 7;
    char text[64];
    for (int i = 0; i < 300000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        const int digits = 1 + static_cast<int>(state >> 60) % 12;
        const double magnitude = std::ldexp(static_cast<double>(state >> 11) / 9007199254740992.0,
                                            static_cast<int>((state >> 3) % 290) - 160);
        std::snprintf(text, sizeof text, "%s%.*g", i % 7 == 0 ? "+" : i % 2 ? "-" : "", digits, magnitude);
        const float want = std::strtof(text, nullptr);
        const auto got = readSampleCell(text, false);
        ASSERT_TRUE(got.has_value()) << text;
        if (std::isinf(want)) {
            ASSERT_EQ(describeMissing(*got), "a number beyond single precision") << text;
        } else {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*got), std::bit_cast<std::uint32_t>(want)) << text;
        }
    }
    EXPECT_EQ(readSampleCell("0x1p3", false), 8.0f);
    EXPECT_FALSE(readSampleCell("+-1", false));
}

TEST(Json, ReadsBackWhatTheSidecarsWrite) {
    const std::string name = "a \"b\"\\c\n.nii";
    const std::string json = "{\n  \"image\": " + jsonString(name) +
                             ",\n  \"dimensions\": [4, 3, 2, 40],\n  \"nested\": {\"voxels\": 1},\n  \"voxels\": 12,\n"
                             "  \"mask\": null\n}\n";
    JsonValue value;
    std::string problem;
    ASSERT_TRUE(parseJson(json, value, problem)) << problem;
    EXPECT_EQ(value.member("image")->text, name);
    EXPECT_EQ(value.member("dimensions")->items.size(), 4u);
    EXPECT_EQ(value.member("voxels")->text, "12");
    EXPECT_EQ(value.member("mask")->kind, JsonValue::Kind::null);
    EXPECT_EQ(value.member("checksum"), nullptr);
    EXPECT_FALSE(parseJson("{\"voxels\": ", value, problem));
    EXPECT_EQ(problem, "line 1: the text ends where a value should be");
}

// The table `text` as read with `options`: its samples row after row, or "refused".
std::string readTable(const std::string& text, const TableOptions& options = {}) {
    // One file per test: CTest runs the tests side by side.
    const std::string name = testing::TempDir() + testing::UnitTest::GetInstance()->current_test_info()->name() + ".csv";
    std::ofstream(name, std::ios::binary) << text;
    TextTable table;
    testing::internal::CaptureStderr();
    const bool ok = readTextTable(name, options, table);
    testing::internal::GetCapturedStderr();
    if (!ok) return "refused";
    std::string out = std::to_string(table.courses()) + " courses:";
    for (std::uint64_t i = 0; i < table.samples.size; ++i) out.append(" ").append(formatFloat(table.samples.at(i)));
    for (const auto& n : table.names) out.append(" '").append(n).append("'");
    return out;
}

// A comment line before the first row that starts like a missing-value marker (#N...) was taken
// for the first row: the separator and the header were found on it.
TEST(TextTable, CommentStartingLikeAMarkerIsNoFirstRow) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"#Note: made today\n1,2\n3,4\n", "2 courses: 1 2 3 4"},
        {"#Nothing here\n1\n2\n3\n", "1 courses: 1 2 3"},
        {"#Nb;c\n1,2\n3,4\n", "2 courses: 1 2 3 4"},
        {"  #N/Ab\ta\tb\n1\t2\n", "2 courses: 1 2"},
        {"#N/Ab\na\tb\n1\t2\n", "2 courses: 1 2 'a' 'b'"},
        {"#N/A,1\n2,3\n", "2 courses: nan 1 2 3"},
        {"#NA 1\n2 3\n", "2 courses: nan 1 2 3"},
    };
    for (const auto& c : cases) EXPECT_EQ(readTable(c.text), c.expected) << c.text;
}

// A quote inside a header name was taken to open a quoted cell that hid the separators after it.
TEST(TextTable, QuoteInsideANameHidesNoSeparator) {
    EXPECT_EQ(readTable("size\",b\n1,2\n3,4\n"), "2 courses: 1 2 3 4 'size\"' 'b'");
    EXPECT_EQ(readTable("\"a;b\",c\n1,2\n"), "2 courses: 1 2 'a;b' 'c'");
    EXPECT_EQ(readTable("\"a\"\"\";b\n1;2\n"), "2 courses: 1 2 'a\"' 'b'");
}

// One separator at the end of a line is no cell when the first row ends that way too, or when the
// row would otherwise be one cell wider than the first.
TEST(TextTable, TrailingSeparatorIsNoCell) {
    EXPECT_EQ(readTable("1,2,\n3,4,\n"), "2 courses: 1 2 3 4");
    EXPECT_EQ(readTable("1,2\n3,4,\n"), "2 courses: 1 2 3 4");
    EXPECT_EQ(readTable("1,2,\n3,4\n"), "2 courses: 1 2 3 4");
    EXPECT_EQ(readTable("1;2;\n3;4\n"), "2 courses: 1 2 3 4");
    EXPECT_EQ(readTable("1,2\n3,4,,\n"), "refused");
}

}  // namespace
}  // namespace nq::data
