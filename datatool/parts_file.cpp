/*
 * Writes the list of a split file's parts as JSON and reads it back. Reading goes from
 * readPartsList, which loads a bounded amount of text, to parsePartsList, which has JsonParser
 * build a tree of JsonValue and then picks out and checks the fields it needs. Writing goes from
 * partsListText, which fixes the layout, to writePartsList. The helpers partFileName and
 * namedForPart tie file names to part numbers.
 */
#include "datatool/parts_file.hpp"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "datatool/scale_list.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

// Just enough JSON for the list: every value is parsed, numbers are kept as their text.
struct JsonValue {
    // A boolean's value is not kept, only its kind. Null is the default, so reading the word null
    // has nothing to set.
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    std::string text;  // a string's content or a number's text
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The first of several equal names wins. The pointer leads into this value's own storage, so
    // it lasts only as long as `members` is left alone; a value that is no object has no members
    // and gives nullptr.
    const JsonValue* member(const std::string& key) const {
        for (const auto& [name, value] : members) {
            if (name == key) return &value;
        }
        return nullptr;
    }
};

// Nesting beyond this is no parts list; the bound keeps the recursion shallow on any input.
constexpr int kDeepestNesting = 16;

// A recursive descent over one text with a single cursor, at_. The parse methods return false only
// after fail() has set the reason, while take and takeWord return false without one, so their
// callers must supply it.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    bool parseDocument(JsonValue& value) {
        if (!parseValue(value, 0)) return false;
        skipBlanks();
        return at_ == text_.size() || fail("text after the end of the list");
    }

    // Where parsing stopped and why, as "line 3: expected ':'".
    std::string problem() const {
        std::size_t line = 1;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n' ? 1 : 0;
        return "line " + std::to_string(line) + ": " + problem_;
    }

private:
    // Returns false so that callers can end with it. A later call replaces the reason, which lets
    // an outer method put its own wording over an inner one's.
    bool fail(const std::string& why) {
        problem_ = why;
        return false;
    }
    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    // Blanks are skipped even when `c` is not there, so after a failed take the cursor stands on
    // the next character that matters.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word: in "truex" the x is left for the caller, which finds
    // neither a comma nor a closing bracket there.
    bool takeWord(const char* word) {
        const std::string w = word;
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    bool parseValue(JsonValue& value, int depth) {
        // A parts list needs depths 0 to 3: the object, its "parts" array, each part, and that
        // part's values.
        if (depth > kDeepestNesting) return fail("nested too deeply");
        skipBlanks();
        if (at_ == text_.size()) return fail("the text ends where a value should be");
        const char c = text_[at_];
        if (c == '{') return parseObject(value, depth);
        if (c == '[') return parseArray(value, depth);
        if (c == '"') {
            value.kind = JsonValue::Kind::string;
            return parseString(value.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) return parseNumber(value);
        if (takeWord("true") || takeWord("false")) {
            value.kind = JsonValue::Kind::boolean;
            return true;
        }
        if (takeWord("null")) return true;
        return fail(std::string("unexpected '") + c + "'");
    }

    bool parseObject(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::object;
        ++at_;
        // The empty object is settled here because the loop demands a name on each turn. That also
        // refuses a comma just before the closing brace.
        if (take('}')) return true;
        do {
            skipBlanks();
            std::string key;
            // parseString steps over the opening quote without looking, so it must be seen here
            // first.
            if (at_ == text_.size() || text_[at_] != '"') return fail("expected a quoted name");
            if (!parseString(key)) return false;
            if (!take(':')) return fail("expected ':'");
            JsonValue member;
            if (!parseValue(member, depth + 1)) return false;
            value.members.emplace_back(std::move(key), std::move(member));
        } while (take(','));
        return take('}') || fail("expected ',' or '}'");
    }

    bool parseArray(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::array;
        ++at_;
        if (take(']')) return true;
        do {
            // The element is parsed in place. The reference to it holds because only vectors
            // inside the element grow meanwhile.
            value.items.emplace_back();
            if (!parseValue(value.items.back(), depth + 1)) return false;
        } while (take(','));
        return take(']') || fail("expected ',' or ']'");
    }

    // Collects the run of characters a number may hold without checking their order; countFrom
    // judges the text where a count is needed. The caller has seen a digit or a minus sign, so the
    // run is not empty.
    bool parseNumber(JsonValue& value) {
        value.kind = JsonValue::Kind::number;
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string("+-.eE0123456789").find(text_[at_]) != std::string::npos) ++at_;
        value.text = text_.substr(start, at_ - start);
        return true;
    }

    // Expects the cursor on the opening quote and leaves it after the closing one, appending the
    // decoded text to `out`.
    bool parseString(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                --at_;  // so that the problem names the character's line
                return fail("a control character inside a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ == text_.size()) break;
            const char e = text_[at_++];
            // The two strings pair up by position: n is at index 5 of the first, the line feed at
            // index 5 of the second.
            const std::string simple = "\"\\/bfnrt";
            const std::string meant = "\"\\/\b\f\n\r\t";
            if (simple.find(e) != std::string::npos) {
                out += meant[simple.find(e)];
            } else if (e == 'u') {
                std::uint32_t code = 0;
                if (!parseHex4(code)) return false;
                // A character above U+FFFF comes as two escapes, each half giving ten bits. D83D
                // and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
                if (code >= 0xD800 && code < 0xDC00) {
                    std::uint32_t low = 0;
                    if (!takeWord("\\u") || !parseHex4(low) || low < 0xDC00 || low >= 0xE000) {
                        return fail("a lone surrogate in a \\u escape");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(code, out);
            } else {
                return fail(std::string("unknown escape \\") + e);
            }
        }
        return fail("a string without its closing quote");
    }

    // Adds its digits to what `code` already holds, so callers must pass zero. The digits 00e9 go
    // through 0, 0 and 14 to 233.
    bool parseHex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) return fail("a short \\u escape");
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            // Setting bit 0x20 turns A to F into a to f and leaves 0 to 9 as they are, so one
            // lookup string serves both cases.
            const std::size_t digit = std::string("0123456789abcdef").find(static_cast<char>(h | 0x20));
            if (digit == std::string::npos) return fail("a \\u escape that is not hexadecimal");
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // The leading byte tells the length and each further byte carries six bits: U+00E9 becomes C3
    // A9.
    static void appendUtf8(std::uint32_t code, std::string& out) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // Held by reference, so the text must outlive the parser.
    const std::string& text_;
    std::size_t at_ = 0;
    std::string problem_;
};

// A JSON number that is a whole count from 0 to 2^31 - 1, written without sign, fraction or exponent.
bool countFrom(const JsonValue* value, std::int32_t& count) {
    // A null `value` is refused here, so the result of member() can be passed on unchecked. Ten
    // characters are the length of 2147483647 and keep `n` far inside 64 bits; 2147483648 passes
    // this test and fails the one after the loop. On failure `count` is left as it was.
    if (!value || value->kind != JsonValue::Kind::number || value->text.empty() || value->text.size() > 10) return false;
    std::int64_t n = 0;
    for (char c : value->text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > INT32_MAX) return false;
    count = static_cast<std::int32_t>(n);
    return true;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A million parts take about 50 MB; anything larger is some other file given by mistake.
constexpr std::size_t kLargestListBytes = std::size_t{64} << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Part numbers have at least this many digits.
constexpr int kPartNumberDigits = 4;

}  // namespace

std::string partFileName(const std::string& prefix, std::size_t number, std::size_t count) {
    // The width comes from the count, not the number, so it is the same for all parts of one
    // split: a count of 12 leaves it at 4, one of 12345 makes it 5.
    const int width = std::max<int>(kPartNumberDigits, static_cast<int>(std::to_string(count).size()));
    return prefix + "-" + zeroPadded(static_cast<std::int64_t>(number), width) + ".tc";
}

// The digit test keeps part numbers apart: for a part run-0001.tc, a result run-0001.out matches
// and run-00012.out does not. The character after the stem is looked at only when `result` goes on
// past it.
bool namedForPart(const std::string& result, const Part& part) {
    std::string stem = part.file;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".tc") == 0) stem.resize(stem.size() - 3);
    const std::string base = std::filesystem::path(result).filename().string();
    return base.compare(0, stem.size(), stem) == 0 &&
           (base.size() == stem.size() || base[stem.size()] < '0' || base[stem.size()] > '9');
}

std::string partsListText(const PartsList& list) {
    std::string text = "{\n  \"source\": " + quoted(list.source) + ",\n  \"courses\": " + std::to_string(list.courses) +
                       ",\n  \"samples_per_course\": " + std::to_string(list.samplesPerCourse) + ",\n  \"parts\": [";
    // The separator is written before each part but the first, so no comma is left before the
    // closing bracket.
    for (std::size_t i = 0; i < list.parts.size(); ++i) {
        text += (i == 0 ? "\n    " : ",\n    ");
        text += "{\"file\": " + quoted(list.parts[i].file) + ", \"courses\": " + std::to_string(list.parts[i].courses) + "}";
    }
    return text + "\n  ]\n}\n";
}

bool writePartsList(const std::string& name, const PartsList& list) {
    const std::string text = partsListText(list);
    return writeOutput(name, [&](OutputBytes& out) { return putBytes(out, text.data(), text.size()); });
}

// Clears `list` first and fills it as it goes, so after a failure it may hold some of the parts.
// `problem` is set only on failure.
bool parsePartsList(const std::string& text, PartsList& list, std::string& problem) {
    list = PartsList{};
    JsonValue document;
    JsonParser parser(text);
    if (!parser.parseDocument(document)) {
        problem = "not JSON: " + parser.problem();
        return false;
    }
    const JsonValue* parts = document.kind == JsonValue::Kind::object ? document.member("parts") : nullptr;
    if (!parts || parts->kind != JsonValue::Kind::array) {
        problem = "no \"parts\" list";
        return false;
    }
    // Summed in 64 bits so that a total too large can still be reported: two parts of 2000000000
    // courses make 4000000000.
    std::int64_t total = 0;
    for (std::size_t i = 0; i < parts->items.size(); ++i) {
        const JsonValue& item = parts->items[i];
        const JsonValue* file = item.kind == JsonValue::Kind::object ? item.member("file") : nullptr;
        Part part{};
        if (!file || file->kind != JsonValue::Kind::string || !countFrom(item.member("courses"), part.courses)) {
            problem = "part " + std::to_string(i + 1) + " lacks a \"file\" name or a \"courses\" count";
            return false;
        }
        part.file = file->text;
        total += part.courses;
        list.parts.push_back(std::move(part));
    }
    if (total > INT32_MAX) {
        problem = "its parts hold more courses (" + std::to_string(total) + ") than one file can";
        return false;
    }
    if (const JsonValue* source = document.member("source"); source && source->kind == JsonValue::Kind::string) {
        list.source = source->text;
    }
    // The result is ignored on purpose: an absent or unusable value leaves what the reset above
    // gave.
    countFrom(document.member("samples_per_course"), list.samplesPerCourse);
    // The stated total may be absent, but one that is present must equal the sum of the parts.
    if (document.member("courses") && (!countFrom(document.member("courses"), list.courses) || list.courses != total)) {
        problem = "its parts hold " + std::to_string(total) + " courses, not the " + document.member("courses")->text +
                  " it says";
        return false;
    }
    list.courses = static_cast<std::int32_t>(total);
    return true;
}

bool readPartsList(const std::string& name, PartsList& list) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "rb"));
    if (!file) {
        reportSystemError(name, errno);
        return false;
    }
    std::string text;
    char chunk[65536];
    std::size_t got = 0;
    // The size is tested after each read, so `text` ends at most one chunk beyond the limit,
    // enough for the test below to tell.
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0 && text.size() <= kLargestListBytes) {
        text.append(chunk, got);
    }
    // fread returns 0 both at the end and on an error; without this test a partly read file would
    // be parsed as if complete.
    if (std::ferror(file.get())) {
        reportSystemError(name, errno);
        return false;
    }
    std::string problem;
    if (text.size() > kLargestListBytes) {
        reportFileProblem(name, "larger than any parts list (" + std::to_string(kLargestListBytes >> 20) + " MiB)");
        return false;
    }
    if (!parsePartsList(text, list, problem)) {
        reportFileProblem(name, problem);
        return false;
    }
    return true;
}

}  // namespace nq::data
