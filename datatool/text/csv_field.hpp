#pragma once
// Text as one cell of the CSV listings.

#include <string>

namespace nq::data {

// `text` as is, or in double quotes (with quotes doubled) when it holds a comma, a quote or a
// line break (LF or CR, as a name from a header may).
std::string csvField(const std::string& text);

}  // namespace nq::data
