#pragma once
// The first row of a table, before the scanner reads it: the separator it gives (when none is
// given) and where it ends, quoted line breaks and all; the reader then takes its cells for the
// header.

#include <cstddef>
#include <string>
#include <string_view>

namespace nq::data {

// The separator and the header are decided on this much of the first row.
inline constexpr std::size_t kFirstRowLook = std::size_t{64} << 10;

// A quote opens a quoted cell only after a blank or a separator, as in the scanner: a name such
// as size" must not hide the separators after it.
char findSeparator(const std::string& row, bool decimalComma);

// The length of the row `text` starts with: up to its first line end outside quotes (a quote
// opens a cell as findSeparator takes it to, or after the separator `given`). When a quote is
// not closed in `text`, up to its first line end.
std::size_t rowLength(std::string_view text, char given);

}  // namespace nq::data
