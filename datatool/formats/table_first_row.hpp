#pragma once
// What the first row of a table decides: its separator (when not given) and, through its cells,
// whether it is a header.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "datatool/formats/table_scanner.hpp"
#include "datatool/formats/text_table.hpp"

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

// The first row of the table (its first kFirstRowLook bytes, with the line breaks of quoted
// cells), or empty when there is none in the first buffer; the scanner's buffer is left as it is.
// A line is skipped here exactly when the scanner skips it, under the separator that line would
// give: blank, or a comment.
std::string firstRowText(CellScanner& scanner, const TableOptions& options);

// The cells of the first row as far as `text` holds them whole.
std::vector<std::string> cellsOf(const std::string& text, char separator, bool cut);

}  // namespace nq::data
