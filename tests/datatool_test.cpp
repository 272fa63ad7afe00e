#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "datatool/text/csv_field.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/formats/json_text.hpp"
#include "datatool/formats/text_table.hpp"
#include "io/report.hpp"
#include "io/utf8_text.hpp"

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

// A name in another encoding than UTF-8 was written into the sidecars byte for byte: no JSON.
TEST(Json, NamesThatAreNotUtf8StayValidJsonAndComeBackExactly) {
    const std::string names[] = {
        "plain.nii",          "caf\xC3\xA9.nii",        "caf\xE9.nii",  "\x80lone.nii", "over\xC0\xAFlong.nii",
        "surrogate\xED\xA0\x80.nii", "cut\xE2\x82", "four\xF0\x9F\x98\x80.nii", "beyond\xF4\x90\x80\x80", "100%\x01\"q\\.nii",
    };
    for (const std::string& name : names) {
        const std::string json = std::string(1, '{').append(jsonNameMembers("image", name)).append("}");
        EXPECT_TRUE(isUtf8(json)) << json;
        JsonValue value;
        std::string problem;
        ASSERT_TRUE(parseJson(json, value, problem)) << json << ": " << problem;
        EXPECT_EQ(jsonNameOf(value, "image"), name) << json;
        EXPECT_EQ(value.member("image_bytes") != nullptr, !isUtf8(name)) << json;
        if (isUtf8(name)) {
            EXPECT_EQ(value.member("image")->text, name);
        }
    }
    EXPECT_EQ(jsonString("caf\xE9"), "\"caf\xEF\xBF\xBD\"");
    EXPECT_EQ(percentEncoded("caf\xE9 100%.nii"), "caf%E9%20100%25.nii");
    // A record without the bytes, or with bytes that do not decode, gives the text.
    JsonValue value;
    std::string problem;
    ASSERT_TRUE(parseJson("{\"file\": \"a.tc\", \"file_bytes\": \"%G1\"}", value, problem));
    EXPECT_EQ(jsonNameOf(value, "file"), "a.tc");
}

// Cell text went into messages raw: a terminal escape in a cell ran on the user's terminal.
TEST(ShownText, EscapesControlsAndWhatIsNotUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"x4", "x4"},
        {"\x1B]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"\x7F", "\\x7f"},
        {"\xC2\x9B" "31m", "\\u009b31m"},  // C1 CSI
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"caf\xE9", "caf\\xe9"},
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(shownText(text), shown) << text;
    EXPECT_EQ(shownText(std::string(50, 'x')), std::string(40, 'x') + "...");
    // Cut between characters, never inside one.
    EXPECT_EQ(shownText("\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9...");
}

// A name with a lone CR (a header written on an old Mac) went into the listing unquoted, and a
// CSV reader took the CR for the end of the row.
TEST(CsvField, QuotesWhatWouldEndOrSplitARow) {
    EXPECT_EQ(csvField("plain"), "plain");
    EXPECT_EQ(csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(csvField("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(csvField("a\nb"), "\"a\nb\"");
    EXPECT_EQ(csvField("a\rb"), "\"a\rb\"");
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

// A quoted cell ended at the line end: a name pandas writes with a line break split the header
// into two rows.
TEST(TextTable, QuotedCellHoldsItsLineBreaks) {
    EXPECT_EQ(readTable("\"a\nb\",c\n1,2\n3,4\n"), "2 courses: 1 2 3 4 'a\nb' 'c'");
    EXPECT_EQ(readTable("\"a\r\nb\",c\r\n1,2\r\n3,4\r\n"), "2 courses: 1 2 3 4 'a\r\nb' 'c'");
    EXPECT_EQ(readTable("x;\"a\nb;c\";d\n1;2;3\n"), "3 courses: 1 2 3 'x' 'a\nb;c' 'd'");
    EXPECT_EQ(readTable("\"a\nb\"\t\"c\"\n1\t2\n"), "2 courses: 1 2 'a\nb' 'c'");
    EXPECT_EQ(readTable("a,\"b\n1,2\n"), "refused");
    std::vector<std::string> names;
    const std::string name = testing::TempDir() + "quoted-names.csv";
    std::ofstream(name, std::ios::binary) << "\"left\nname\",right\n1,2\n";
    ASSERT_TRUE(readTableNames(name, names));
    EXPECT_EQ(names, (std::vector<std::string>{"left\nname", "right"}));
}

TEST(TextTable, NameTwoColumnsShareIsRefusedInAList) {
    TableOptions columns;
    columns.columns = "a";
    EXPECT_EQ(readTable("a,a,b\n1,2,3\n", columns), "refused");
    columns.columns = "b";
    EXPECT_EQ(readTable("a,a,b\n1,2,3\n", columns), "1 courses: 3 'b'");
    TableOptions skip;
    skip.skipColumns = "a";
    EXPECT_EQ(readTable("a,a,b\n1,2,3\n", skip), "refused");
}

TEST(TextTable, ZeroByteOrUtf16IsNoTable) {
    EXPECT_EQ(readTable(std::string("1,2\n3,4\n\0\0\0\0", 12)), "refused");
    EXPECT_EQ(readTable(std::string("\xFF\xFE" "1\0\n\0", 6)), "refused");
    EXPECT_EQ(readTable("1,2\n3,4\n"), "2 courses: 1 2 3 4");
}

// pandas' df.to_csv() and R's write.csv() put the row index first, with no name in the header.
TEST(TextTable, UnnamedFirstColumnTellsARowIndex) {
    struct Case {
        const char* text;
        bool read;
        int base;
    };
    const Case cases[] = {
        {",a\n0,5\n1,6\n2,7\n", true, 0},     {"\"\",\"a\"\n\"1\",5\n\"2\",6\n", true, 1},
        {",a\n0,5\n2,6\n", true, -1},          {",a\n3,5\n4,6\n", true, -1},
        {"i,a\n0,5\n1,6\n", false, -1},        {"0,5\n1,6\n", false, -1},
        {",a\n0,5\n", true, -1},                {" ,a\n0.0,5\n1.0,6\n", true, 0},
    };
    const std::string name = testing::TempDir() + "unnamed-first-column.csv";
    for (const Case& c : cases) {
        std::ofstream(name, std::ios::binary) << c.text;
        TextTable table;
        ASSERT_TRUE(readTextTable(name, {}, table)) << c.text;
        const UnnamedFirstColumn first = unnamedFirstColumn(table);
        EXPECT_EQ(first.read, c.read) << c.text;
        EXPECT_EQ(first.base, c.base) << c.text;
    }
    std::ofstream(name, std::ios::binary) << ",a\n0,5\n1,6\n";
    TableOptions skip;
    skip.skipColumns = "1";
    TextTable table;
    ASSERT_TRUE(readTextTable(name, skip, table));
    EXPECT_FALSE(unnamedFirstColumn(table).read);
}

}  // namespace
}  // namespace nq::data
