/*
 * Writes strings and names as JSON and parses JSON text into a JsonValue tree. A name that is not
 * UTF-8 cannot be held exactly by a JSON string, so jsonNameMembers adds a second member, the key
 * with "_bytes", holding the percent-encoded bytes; jsonNameOf prefers that member when reading
 * back. Parsing goes through parseJson, which runs a JsonParser over the text and on failure
 * returns the line and the reason.
 */
#include "datatool/formats/json_text.hpp"

#include <cstdio>
#include <cstdint>

#include "io/utf8_text.hpp"

namespace nq::data {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        // Bytes from 0x80 up are copied one whole character at a time. A byte that starts no valid
        // character becomes U+FFFD, so distinct names can look alike in the output.
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = utf8CharacterLength(text, at);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out.append(text, at, length);
                // One less than the length, because the loop's own ++at adds the last step.
                at += length - 1;
            }
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Six characters and the terminating null fit in the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool percentDecoded(const std::string& text, std::string& bytes);

}  // namespace

std::string percentEncoded(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Printable ASCII other than '%' stays as it is, and a space becomes "%20". Encoding '%'
        // itself is what makes the text reversible. Quotes and backslashes are left for jsonString
        // to escape.
        if (b > 0x20 && b < 0x7F && c != '%') {
            out += c;
        } else {
            out.append(1, '%').append(1, kHexDigits[b >> 4]).append(1, kHexDigits[b & 15]);
        }
    }
    return out;
}

namespace {

// Undoes percentEncoded, taking hex digits of either case: "%C3" gives 12 * 16 + 3 = 195. A '%'
// without two hex digits after it gives false, with `bytes` partly filled.
bool percentDecoded(const std::string& text, std::string& bytes) {
    bytes.clear();
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            bytes += text[at];
            continue;
        }
        if (at + 2 >= text.size()) return false;
        unsigned value = 0;
        for (int i = 1; i <= 2; ++i) {
            const char h = text[at + i];
            // Setting bit 0x20 turns 'A' to 'F' into lower case; 16 marks a character that is no
            // hex digit.
            const unsigned digit = h >= '0' && h <= '9' ? static_cast<unsigned>(h - '0')
                                   : (h | 0x20) >= 'a' && (h | 0x20) <= 'f' ? static_cast<unsigned>((h | 0x20) - 'a' + 10)
                                                                             : 16u;
            if (digit == 16) return false;
            value = value * 16 + digit;
        }
        bytes += static_cast<char>(value);
        at += 2;
    }
    return true;
}

// Nesting beyond this is none of this tool's files; the bound keeps the recursion shallow on any input.
constexpr int kDeepestNesting = 16;

// A recursive descent parser with one position, at_, shared by all its methods. parseValue picks
// the method by the first character, and each method leaves at_ just past what it read. After a
// failure at_ stays near the trouble, which is where problem() gets the line. An object serves one
// parse, since nothing sets at_ back.
class JsonParser {
public:
    explicit JsonParser(const std::string& text) : text_(text) {}

    bool parseDocument(JsonValue& value) {
        if (!parseValue(value, 0)) return false;
        skipBlanks();
        // Only blanks may follow the value. fail returns false, so the expression gives the result
        // and records the reason together.
        return at_ == text_.size() || fail("text after the end");
    }

    // Where parsing stopped and why, as "line 3: expected ':'".
    std::string problem() const {
        // Lines are counted from the newlines before at_, so the cost of counting falls on failed
        // parses alone.
        std::size_t line = 1;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i) line += text_[i] == '\n' ? 1 : 0;
        return "line " + std::to_string(line) + ": " + problem_;
    }

private:
    bool fail(const std::string& why) {
        problem_ = why;
        return false;
    }
    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Leaves at_ alone on a mismatch, so that alternatives can be tried in turn. Unlike take, it
    // does not skip blanks first.
    bool takeWord(const char* word) {
        const std::string w = word;
        if (text_.compare(at_, w.size(), w) != 0) return false;
        at_ += w.size();
        return true;
    }

    bool parseValue(JsonValue& value, int depth) {
        // The outermost value has depth 0, so 17 arrays may be nested if the innermost is empty; a
        // value inside that one is refused.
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
        // The kind is recorded here, but not which of the two words was read.
        if (takeWord("true") || takeWord("false")) {
            value.kind = JsonValue::Kind::boolean;
            return true;
        }
        // Null sets nothing: the value keeps the kind it came with, which is that of a fresh
        // JsonValue for members, items and the document.
        if (takeWord("null")) return true;
        return fail(std::string("unexpected '") + c + "'");
    }

    bool parseObject(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::object;
        ++at_;
        if (take('}')) return true;
        do {
            skipBlanks();
            std::string key;
            // This check also refuses a trailing comma, as in {"a": 1,}, because a name has to
            // follow each comma.
            if (at_ == text_.size() || text_[at_] != '"') return fail("expected a quoted name");
            if (!parseString(key)) return false;
            if (!take(':')) return fail("expected ':'");
            JsonValue member;
            if (!parseValue(member, depth + 1)) return false;
            // Members are appended in text order, and a repeated key is kept as a further member.
            value.members.push_back({std::move(key), std::move(member)});
        } while (take(','));
        return take('}') || fail("expected ',' or '}'");
    }

    bool parseArray(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::array;
        ++at_;
        if (take(']')) return true;
        do {
            // The item is parsed in place. After a trailing comma, parseValue meets ']' and fails.
            value.items.emplace_back();
            if (!parseValue(value.items.back(), depth + 1)) return false;
        } while (take(','));
        return take(']') || fail("expected ',' or ']'");
    }

    // Takes the longest run of characters that can occur in a number and keeps it as text. Nothing
    // is converted or checked against the number grammar, so whoever uses the value has to do
    // that.
    bool parseNumber(JsonValue& value) {
        value.kind = JsonValue::Kind::number;
        const std::size_t start = at_;
        while (at_ < text_.size() && std::string("+-.eE0123456789").find(text_[at_]) != std::string::npos) ++at_;
        value.text = text_.substr(start, at_ - start);
        return true;
    }

    // Appends to `out` without clearing it, so callers pass an empty string. at_ must be on the
    // opening quote.
    bool parseString(std::string& out) {
        ++at_;  // the opening quote
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) {
                --at_;  // so that the problem names the character's line
                return fail("a control character inside a string");
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as a missing
            // closing quote.
            if (at_ == text_.size()) break;
            const char e = text_[at_++];
            // The two strings run in parallel: 'n' is at index 5 of `simple`, and index 5 of
            // `meant` is the newline.
            const std::string simple = "\"\\/bfnrt";
            const std::string meant = "\"\\/\b\f\n\r\t";
            if (simple.find(e) != std::string::npos) {
                out += meant[simple.find(e)];
            } else if (e == 'u') {
                std::uint32_t code = 0;
                if (!parseHex4(code)) return false;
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

    // Shifts the digits into `code`, which the caller must have set to 0. The length is checked
    // first so that the loop cannot read past the end.
    bool parseHex4(std::uint32_t& code) {
        if (at_ + 4 > text_.size()) return fail("a short \\u escape");
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            const std::size_t digit = std::string("0123456789abcdef").find(static_cast<char>(h | 0x20));
            if (digit == std::string::npos) return fail("a \\u escape that is not hexadecimal");
            code = code * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    // Splits the code into six-bit groups behind a lead byte that shows the length: U+00E9 becomes
    // C3 A9. The largest surrogate pair gives 0x10FFFF, so four bytes are enough.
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

    // A reference, not a copy: the text must outlive the parser.
    const std::string& text_;
    std::size_t at_ = 0;
    std::string problem_;
};

}  // namespace

// `separator` goes between the two members and has to contain the comma. Names in valid UTF-8 get
// a single member.
std::string jsonNameMembers(const std::string& key, const std::string& name, const std::string& separator) {
    std::string members = jsonString(key) + ": " + jsonString(name);
    if (!isUtf8(name)) members += separator + jsonString(key + "_bytes") + ": " + jsonString(percentEncoded(name));
    return members;
}

std::string jsonNameOf(const JsonValue& object, const std::string& key) {
    if (const JsonValue* bytes = object.member(key + "_bytes"); bytes && bytes->kind == JsonValue::Kind::string) {
        std::string name;
        // A "_bytes" member that does not decode is ignored in favour of the plain text. With
        // neither usable the result is empty.
        if (percentDecoded(bytes->text, name)) return name;
    }
    const JsonValue* text = object.member(key);
    return text && text->kind == JsonValue::Kind::string ? text->text : std::string();
}

bool parseJson(const std::string& text, JsonValue& value, std::string& problem) {
    // Cleared first, so nothing from an earlier parse remains. After a failure `value` may hold
    // the part read so far; after a success `problem` is left unchanged.
    value = JsonValue{};
    JsonParser parser(text);
    if (parser.parseDocument(value)) return true;
    problem = parser.problem();
    return false;
}

}  // namespace nq::data
