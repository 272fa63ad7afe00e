/*
 * Quotes only those cells whose text could break a row.
 */
#include "datatool/text/csv_field.hpp"

namespace nq::data {

std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    // Doubled, an inner quote cannot end the cell: a"b gives "a""b".
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace nq::data
