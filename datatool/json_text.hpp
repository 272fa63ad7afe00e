#pragma once
// The little JSON the sidecars and the parts list need: strings written escaped, and a whole
// document parsed, numbers kept as their text.

#include <string>
#include <vector>

namespace nq::data {

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    std::string text;  // a string's content or a number's text
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;

    const JsonValue* member(const std::string& key) const;
};

// A plain record rather than a std::pair, which clang with libstdc++ cannot instantiate on the
// type that holds it.
struct JsonMember {
    std::string name;
    JsonValue value;
};

inline const JsonValue* JsonValue::member(const std::string& key) const {
    for (const auto& [name, value] : members) {
        if (name == key) return &value;
    }
    return nullptr;
}

// Parses the whole of `text` into `value`; false with `problem` saying where and why
// ("line 3: expected ':'") when it is not one JSON value.
bool parseJson(const std::string& text, JsonValue& value, std::string& problem);

}  // namespace nq::data
