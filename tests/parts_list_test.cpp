/*
 * Checks the JSON list that names the part files of a split, and the naming rules around it. Lists
 * are written to text and read back, refused texts are matched against the opening words of their
 * message, and part names are built, recognised and matched to results. The tests share no state,
 * and the expected strings are written out by hand, so a change in format or wording shows up
 * here.
 */
#include <gtest/gtest.h>

#include <string>

#include "datatool/formats/parts_file.hpp"

namespace nq::data {
namespace {

TEST(PartsList, TextIsFixedAndReadsBack) {
    PartsList list;
    list.source = "courses.tc";
    list.courses = 5;
    list.samplesPerCourse = 600;
    // The counts add up to the stated total, 3 + 2 = 5, because the parser refuses a total that
    // disagrees with its parts.
    list.parts = {{"courses-0001.tc", 3}, {"courses-0002.tc", 2}};
    const std::string text = partsListText(list);
    // Pins the layout byte for byte: key order, indentation, one part to a line and the final
    // newline.
    EXPECT_EQ(text,
              "{\n"
              "  \"source\": \"courses.tc\",\n"
              "  \"courses\": 5,\n"
              "  \"samples_per_course\": 600,\n"
              "  \"parts\": [\n"
              "    {\"file\": \"courses-0001.tc\", \"courses\": 3},\n"
              "    {\"file\": \"courses-0002.tc\", \"courses\": 2}\n"
              "  ]\n"
              "}\n");
    PartsList back;
    std::string problem;
    ASSERT_TRUE(parsePartsList(text, back, problem)) << problem;
    EXPECT_EQ(back.source, "courses.tc");
    EXPECT_EQ(back.courses, 5);
    EXPECT_EQ(back.samplesPerCourse, 600);
    ASSERT_EQ(back.parts.size(), 2u);
    EXPECT_EQ(back.parts[1].file, "courses-0002.tc");
    EXPECT_EQ(back.parts[1].courses, 2);
}

TEST(PartsList, NamesWithQuotesBackslashesAndControlCharactersReadBack) {
    PartsList list;
    list.source = "a \"b\"\\c\nd\x01\xc3\xa9.tc";
    // The same name goes in as source and as part file, so both fields pass through the escaping.
    // A part of 0 courses is accepted.
    list.parts = {{list.source, 0}};
    PartsList back;
    std::string problem;
    const std::string text = partsListText(list);
    EXPECT_NE(text.find("\\\"b\\\"\\\\c\\u000ad\\u0001"), std::string::npos) << text;
    ASSERT_TRUE(parsePartsList(text, back, problem)) << problem;
    EXPECT_EQ(back.source, list.source);
    EXPECT_EQ(back.parts[0].file, list.source);
    // Escapes another writer may use, a surrogate pair among them.
    ASSERT_TRUE(parsePartsList(R"({"parts": [{"file": "\u00e9\ud83d\ude00\/\t", "courses": 1}], "x": [true, null, -1.5e3]})",
                               back, problem))
        << problem;
    // The pair d83d de00 joins into U+1F600, four bytes in UTF-8. Since `back` already held a
    // part, finding this name at index 0 also shows that parsing replaces the old parts instead of
    // adding to them.
    EXPECT_EQ(back.parts[0].file, "\xc3\xa9\xf0\x9f\x98\x80/\t");
}

TEST(PartsList, RefusedTexts) {
    struct Case {
        const char* name;
        std::string text;
        // Only the start of the expected message.
        const char* problem;
    };
    const Case cases[] = {
        {"empty", "", "not JSON: line 1: the text ends where a value should be"},
        {"not JSON", "courses-0001.tc 3\n", "not JSON: line 1: unexpected 'c'"},
        {"cut short", "{\n\"parts\": [\n{\"file\": \"a.tc\", \"courses\": 3}", "not JSON: line 3: expected ',' or ']'"},
        {"text after", "{\"parts\": []} x", "not JSON: line 1: text after the end"},
        {"open string", "{\"parts\": [{\"file\": \"a.tc", "not JSON: line 1: a string without its closing quote"},
        {"bad escape", R"({"parts": [{"file": "a\q"}]})", "not JSON: line 1: unknown escape \\q"},
        {"lone surrogate", R"({"parts": [{"file": "\ud83d"}]})", "not JSON: line 1: a lone surrogate"},
        {"raw newline in a string", "{\"parts\": [{\"file\": \"a\nb\"}]}", "not JSON: line 1: a control character"},
        {"deep", std::string(100, '[') + std::string(100, ']'), "not JSON: line 1: nested too deeply"},
        {"no parts", "{\"source\": \"a.tc\"}", "no \"parts\" list"},
        {"parts not a list", "{\"parts\": 3}", "no \"parts\" list"},
        {"an array", "[]", "no \"parts\" list"},
        {"no count", R"({"parts": [{"file": "a.tc"}]})", "part 1 lacks"},
        {"negative count", R"({"parts": [{"file": "a.tc", "courses": 1}, {"file": "b.tc", "courses": -1}]})", "part 2 lacks"},
        {"fractional count", R"({"parts": [{"file": "a.tc", "courses": 2.0}]})", "part 1 lacks"},
        {"count as text", R"({"parts": [{"file": "a.tc", "courses": "2"}]})", "part 1 lacks"},
        {"huge count", R"({"parts": [{"file": "a.tc", "courses": 2147483648}]})", "part 1 lacks"},
        {"no name", R"({"parts": [{"courses": 2}]})", "part 1 lacks"},
        {"total that disagrees", R"({"courses": 4, "parts": [{"file": "a.tc", "courses": 3}]})",
         "its parts hold 3 courses, not the 4 it says"},
        {"more courses than a file holds",
         R"({"parts": [{"file": "a.tc", "courses": 2147483647}, {"file": "b.tc", "courses": 1}]})",
         "its parts hold more courses (2147483648)"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a message left by one cannot satisfy the next.
        PartsList list;
        std::string problem;
        EXPECT_FALSE(parsePartsList(c.text, list, problem)) << c.name;
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.name << ": " << problem;
    }
}

TEST(PartNames, NumberedWithAtLeastFourDigits) {
    EXPECT_EQ(partFileName("p", 1, 3), "p-0001.tc");
    EXPECT_EQ(partFileName("dir/p", 9999, 9999), "dir/p-9999.tc");
    // The width follows the number of parts: 10000 has five digits, so part 1 is padded to five as
    // well and names sort in part order.
    EXPECT_EQ(partFileName("p", 1, 10000), "p-00001.tc");
    EXPECT_EQ(partFileName("p", 12345, 12345), "p-12345.tc");
}

TEST(PartNames, ResultsNamedForTheirPart) {
    const Part part{"courses-0003.tc", 5};
    // The folder is ignored, and after the part's stem an extension, nothing, or a dash and more
    // may follow.
    for (const char* good : {"courses-0003.res", "out/courses-0003.res", "courses-0003", "courses-0003-m3.res"}) {
        EXPECT_TRUE(namedForPart(good, part)) << good;
    }
    // courses-00031 begins with the stem courses-0003, so a bare prefix comparison would wrongly
    // accept it. In the last name the stem is only a folder.
    for (const char* bad : {"courses-0004.res", "courses-00031.res", "courses-000.res", "other-0003.res", "0003.res",
                            "courses-0003.res/x.res"}) {
        EXPECT_FALSE(namedForPart(bad, part)) << bad;
    }
}

// Only these names may a split over an earlier one remove: a part of its own PREFIX.
TEST(PartsList, PartNamesOfAPrefix) {
    for (const char* good : {"x-0001.tc", "x-0012.tc", "x-00001.tc", "x-123456.tc"}) {
        EXPECT_TRUE(isPartName(good, "parts/x")) << good;
    }
    // Names that carry a folder are refused even when their last component fits, so a removal
    // stays within the prefix's own folder.
    for (const char* bad : {"x-001.tc", "x-0001.res", "y-0001.tc", "x-0001.tc.bak", "x-00a1.tc", "../x-0001.tc",
                            "sub/x-0001.tc", "x-0001", "xx-0001.tc", "-0001.tc", "x-.tc", "keep.tc"}) {
        EXPECT_FALSE(isPartName(bad, "parts/x")) << bad;
    }
}

TEST(PartsList, TheListBesideAResult) {
    // An empty list name means the result is not named for a part. The number is taken after the
    // last dash, so my-data keeps its own, and everything from the first dot after the digits is
    // dropped.
    const struct {
        const char* result;
        const char* list;
    } cases[] = {
        {"parts/x-0003.res", "parts/x.parts.json"},
        {"x-0003.res", "x.parts.json"},
        {"a/my-data-00012.res", "a/my-data.parts.json"},
        {"x-0003", "x.parts.json"},
        {"x-0003.anything.res", "x.parts.json"},
        {"x-003.res", ""},
        {"x.res", ""},
        {"-0003.res", ""},
        {"x-0003a.res", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(partsListBeside(c.result), c.list) << c.result;
}

}  // namespace
}  // namespace nq::data
