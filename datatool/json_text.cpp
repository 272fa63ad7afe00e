/*
 * Escapes strings for JSON and looks up a field by scanning the text once, without building a
 * tree. The lookup quotes its key with jsonString and compares it with the raw text, so a key is
 * found when the document escapes it the same way. An absent field and one whose text is cut short
 * both give nullopt.
 */
#include "datatool/json_text.hpp"

#include <cstdio>
#include <cstdlib>

namespace nq::data {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Bytes from 0x80 up are copied unchanged, which keeps UTF-8 intact. The cast below stops
        // them from counting as control characters where char is signed.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::optional<std::string> jsonField(const std::string& json, const std::string& key) {
    const std::string quoted = jsonString(key);
    std::size_t at = 0;
    // Only keys of the top-level object count: skip over strings and nested brackets.
    int depth = 0;
    while (at < json.size()) {
        const char c = json[at];
        if (c == '{' || c == '[') {
            ++depth;
            ++at;
        } else if (c == '}' || c == ']') {
            --depth;
            ++at;
        } else if (c == '"') {
            const std::size_t start = at;
            for (++at; at < json.size() && json[at] != '"'; ++at) {
                // Steps over the escaped character, so the quote in \" does not end the string.
                // Brackets inside strings are passed here too and leave the depth alone.
                if (json[at] == '\\') ++at;
            }
            ++at;
            // Depth 1 is inside the outermost bracket; `at` already lies past the string, so the
            // scan goes on from there.
            if (depth != 1 || json.compare(start, at - start, quoted) != 0) continue;
            at = json.find_first_not_of(" \t\r\n", at);
            if (at == std::string::npos || json[at] != ':') return std::nullopt;
            at = json.find_first_not_of(" \t\r\n", at + 1);
            if (at == std::string::npos) return std::nullopt;
            if (json[at] == '"') {
                std::string value;
                for (++at; at < json.size() && json[at] != '"'; ++at) {
                    if (json[at] == '\\' && at + 1 < json.size()) {
                        ++at;
                        if (json[at] == 'u' && at + 4 < json.size()) {
                            value += static_cast<char>(std::strtol(json.substr(at + 1, 4).c_str(), nullptr, 16));
                            // Moves to the last of the four digits; the loop's own step then
                            // passes it.
                            at += 4;
                            continue;
                        }
                    }
                    value += json[at];
                }
                // The closing quote was not found, so the partial value is dropped.
                if (at >= json.size()) return std::nullopt;
                return value;
            }
            // An array keeps its brackets, as in [1, 2]. When no ']' follows, npos + 1 wraps to 0,
            // which is why the next line tests for 0 as well as npos.
            const std::size_t end = json[at] == '[' ? json.find(']', at) + 1 : json.find_first_of(",}\r\n", at);
            if (end == std::string::npos || end == 0) return std::nullopt;
            std::string raw = json.substr(at, end - at);
            while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.pop_back();
            return raw;
        } else {
            ++at;
        }
    }
    return std::nullopt;
}

}  // namespace nq::data
