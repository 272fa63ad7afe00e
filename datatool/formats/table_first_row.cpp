#include "datatool/formats/table_first_row.hpp"

#include <algorithm>

namespace nq::data {

namespace {

// Whether the quote at text[i] opens a quoted cell: at the start, or after a blank, a separator
// or `given`, as in the scanner.
bool opensQuote(std::string_view text, std::size_t i, char given) {
    return text[i] == '"' && (i == 0 || std::string_view(" \t,;").find(text[i - 1]) != std::string_view::npos ||
                              (given != 0 && text[i - 1] == given));
}

// Inside a quoted cell: whether text[i] belongs to it (its closing quote too, which ends
// `quoted`), stepping `i` over a doubled quote.
bool insideQuotes(std::string_view text, std::size_t& i, bool& quoted) {
    if (!quoted) return false;
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
    } else if (text[i] == '"') {
        quoted = false;
    }
    return true;
}

}  // namespace

char findSeparator(const std::string& row, bool decimalComma) {
    bool tab = false, semicolon = false, comma = false, quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (insideQuotes(row, i, quoted)) continue;
        if (opensQuote(row, i, 0)) {
            quoted = true;
            continue;
        }
        const char c = row[i];
        tab = tab || c == '\t';
        semicolon = semicolon || c == ';';
        comma = comma || c == ',';
    }
    if (tab) return '\t';
    if (semicolon) return ';';
    if (comma && !decimalComma) return ',';
    return ' ';
}

std::size_t rowLength(std::string_view text, char given) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (insideQuotes(text, i, quoted)) continue;
        if (text[i] == '\n' || text[i] == '\r') return i;
        quoted = opensQuote(text, i, given);
    }
    return quoted ? std::min(text.find_first_of("\r\n"), text.size()) : text.size();
}

}  // namespace nq::data
