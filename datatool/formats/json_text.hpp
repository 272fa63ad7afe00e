#pragma once
// The little JSON the sidecars and the parts list need: strings written escaped, and a whole
// document parsed, numbers kept as their text.

#include <string>
#include <vector>

namespace nq::data {

// `text` as a JSON string, quotes included. JSON text is UTF-8: a byte that is not part of a
// UTF-8 character (a file name in another encoding) is written as U+FFFD, the replacement
// character, so the document stays valid JSON.
std::string jsonString(const std::string& text);

// `"key": "name"` for a file name, and when the name is not UTF-8 also
// `, "key_bytes": "caf%E9.nii"`: its bytes, percent-encoded (every byte outside printable ASCII,
// and '%', as %HH), from which a reader gets the exact name back. `separator` goes between the two.
std::string jsonNameMembers(const std::string& key, const std::string& name, const std::string& separator = ", ");

// Bytes percent-encoded as jsonNameMembers records them.
std::string percentEncoded(const std::string& bytes);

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

// The exact file name that jsonNameMembers recorded under `key` in `object`: the bytes of
// `key_bytes` when it is there and decodes, else the text of `key` (empty when that is missing).
std::string jsonNameOf(const JsonValue& object, const std::string& key);

}  // namespace nq::data
