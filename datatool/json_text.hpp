#pragma once
// The little JSON the sidecars need: strings written escaped, and the fields of a flat object
// that this tool wrote read back.

#include <optional>
#include <string>

namespace nq::data {

// `text` as a JSON string, quotes included.
std::string jsonString(const std::string& text);

// The value of field `key` of the object in `json`: a string unescaped, or a number, null or
// array as its raw text. Nothing when the field is not there or is malformed.
std::optional<std::string> jsonField(const std::string& json, const std::string& key);

}  // namespace nq::data
