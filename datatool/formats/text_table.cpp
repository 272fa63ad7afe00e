/*
 * Turns a text table into floats in one forward pass. The reader first looks at the opening row
 * inside the scanner's buffer, without consuming it, to settle the separator and whether that row
 * is a header; it then takes cells from the scanner one by one, parses those in selected columns
 * and appends them to the sample store. The column ranges are resolved before a sample is stored,
 * and again with the real width once a headerless first row ends. The lookups in the second half
 * rely on the ranges, row starts and line breaks this pass records to map a course and sample back
 * to a value, a file line and a column.
 */
#include "datatool/formats/text_table.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "datatool/formats/column_lists.hpp"
#include "datatool/formats/table_first_row.hpp"
#include "datatool/formats/table_scanner.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/block_limit.hpp"
#include "io/data_report.hpp"
#include "io/file_closer.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

// The first row of the table (its first kFirstRowLook bytes, with the line breaks of quoted
// cells), or empty when there is none in the first buffer; the scanner's buffer is left as it is.
// A line is skipped here exactly when the scanner skips it, under the separator that line would
// give: blank, or a comment.
std::string firstRowText(CellScanner& scanner, const TableOptions& options) {
    // Fills the buffer without consuming the row, so the main loop meets the same bytes again;
    // standard input could not simply be rewound.
    scanner.have(kBufferBytes);
    std::string_view text(scanner.buffer);
    text.remove_prefix(scanner.at);
    while (!text.empty()) {
        // This end ignores quotes, which is enough for deciding whether to skip a line; rowLength
        // measures the row that is returned.
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string row(text.substr(0, std::min(end, kFirstRowLook)));
        const char separator = options.separator != 0 ? options.separator : findSeparator(row, options.decimalComma);
        // With tabs as separator a leading tab ends an empty first cell, so only spaces count as
        // blank there and a line of tabs alone is still a row.
        const std::size_t first = row.find_first_not_of(separator == '\t' ? " " : " \t");
        if (first != std::string::npos && (row[first] != '#' || startsMarkerCell(text.substr(first, end - first), separator))) {
            return std::string(text.substr(0, std::min(rowLength(text, options.separator), kFirstRowLook)));
        }
        // Steps over one line-end character. After a CR the LF of a CRLF pair is left, reads as an
        // empty line and is skipped on the next turn.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return {};
}

// The cells of the first row as far as `text` holds them whole.
std::vector<std::string> cellsOf(const std::string& text, char separator, bool cut) {
    // A scanner without a file stops at the end of its text, and the loop stops at the first token
    // that is not a cell, so at most one row is taken.
    CellScanner scanner;
    scanner.buffer = text;
    scanner.separator = separator;
    std::vector<std::string> cells;
    std::string cell;
    while (scanner.next(cell) == Token::cell) {
        cells.push_back(cell);
        // When the text was cut at the look limit, the cell it ends in may lack its tail and could
        // be misjudged as a number or a name, so it is dropped.
        if (scanner.cellEndsLine && cut) cells.pop_back();
    }
    return cells;
}

// The cell without spaces and tabs at either end; one that is empty or all blanks gives an empty
// string, since substr from npos would throw.
std::string trimmed(const std::string& cell) {
    const std::size_t first = cell.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

// The state of one pass over one table. It keeps references, so the name, options and table handed
// in must outlive it; callers hold the shown name in a local for that reason.
struct Reader {
    const std::string& name;  // as messages name the table
    bool fromStandardInput;
    const TableOptions& options;
    TextTable& table;
    std::vector<std::string>* labels = nullptr;  // when given, gets the first cell of every data row
    bool utf16 = false;  // the file starts with a UTF-16 byte-order mark

    // Returns false in every case, so a caller can report and give up in one statement. Line and
    // column are 1-based, hence the `column + 1` at the calls.
    bool fail(std::uint64_t line, std::uint64_t column, const std::string& problem) const {
        std::fprintf(stderr, "%s:%llu:%llu: %s\n", name.c_str(), static_cast<unsigned long long>(line),
                     static_cast<unsigned long long>(column), problem.c_str());
        return false;
    }

    // The columns to read: resolved against the header's `allNames` and the table's `width`.
    bool resolveColumns(const std::vector<std::string>& allNames, std::uint64_t width) {
        if (!selectColumns(name, options.columns, options.skipColumns, allNames, width, table.read)) return false;
        table.width = 0;
        // Ranges are half-open: {0,2} and {4,5} make a width of 2 + 1 = 3. Setting the width
        // afresh and adding names only from a header lets a headerless table resolve more than
        // once.
        for (const auto& r : table.read) table.width += r.end - r.first;
        if (!allNames.empty()) {
            for (const auto& r : table.read) {
                for (std::uint64_t c = r.first; c < r.end; ++c) table.names.push_back(allNames[c]);
            }
        }
        return true;
    }

    bool push(float value, std::uint64_t line, std::uint64_t column) {
        SampleStore& store = table.samples;
        const std::uint64_t block = std::uint64_t{1} << SampleStore::kBlockShift;
        if (!fitsOneBlock(store.size + 1, sizeof(float))) {
            return fail(line, column, moreSamplesThanTimeCourseFileHolds());
        }
        // A full store, or an empty one, needs a new block: sample 1048576 goes to block 1 at
        // offset 0. If the allocation fails, the size has not moved and the read ends.
        if (store.size % block == 0) {
            store.blocks.emplace_back(static_cast<float*>(std::malloc(block * sizeof(float))));
            if (!store.blocks.back()) {
                return fail(line, column, noMemoryForMoreSamples(store.size));
            }
        }
        store.blocks.back()[store.size % block] = value;
        ++store.size;
        return true;
    }

    // With `namesOnly` the pass ends at the first row's end, before any data row after a header is
    // parsed.
    bool run(bool namesOnly) {
        errno = 0;
        OwnedFile file(fromStandardInput ? nullptr : std::fopen(name.c_str(), "rb"));
        if (!file && !fromStandardInput) {
            reportSystemError(name, errno);
            return false;
        }
        CellScanner scanner;
        // Standard input is used directly and never put in `file`, so leaving this method does not
        // close it.
        scanner.file = fromStandardInput ? stdin : file.get();
        // UTF-16 text holds zero bytes too; its byte-order mark tells it from any other binary file.
        utf16 = scanner.have(2) && (scanner.buffer.compare(0, 2, "\xFF\xFE") == 0 || scanner.buffer.compare(0, 2, "\xFE\xFF") == 0);
        if (scanner.have(3) && scanner.buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) scanner.at = 3;
        const std::string firstRow = firstRowText(scanner, options);
        // A binary file given by mistake: one line, not a cell of its bytes.
        if (scanner.zeroAt != kNoEnd) return binary(scanner);
        // A first row of exactly the limit also counts as cut, since its text alone cannot tell
        // the two apart.
        const bool cut = firstRow.size() == kFirstRowLook;
        scanner.separator = options.separator != 0 ? options.separator : findSeparator(firstRow, options.decimalComma);

        // Only columns taken by number are known before the header is read.
        bool header = options.header == HeaderRule::yes || listsMentionNames(options.columns, options.skipColumns);
        // The row is a header when a selected cell is not a sample. For "id,1,2" with column 1
        // skipped, the text in "id" does not count and the row is data.
        if (options.header == HeaderRule::automatic && !header) {
            const std::vector<std::string> cells = cellsOf(firstRow, scanner.separator, cut);
            if (!resolveColumns({}, kNoEnd)) return false;
            for (std::size_t c = 0; c < cells.size() && !header; ++c) {
                header = isSelected(table.read, c) && !isSampleCell(cells[c], options.decimalComma);
            }
            // Drops the ranges and width of the trial resolution. Options copied into the table
            // must therefore be set after this point, as `byRows` is.
            table = TextTable{};
        }
        if (options.header == HeaderRule::no) header = false;
        table.byRows = options.byRows;

        std::string cell;
        std::vector<std::string> allNames;
        bool firstRowDone = false;
        bool trailingStyle = false;
        std::uint64_t tableWidth = 0;   // cells of the first row
        std::uint64_t column = 0;       // 0-based table column of the next cell
        std::size_t range = 0;          // the read range at or after `column`
        std::uint64_t readInRow = 0;
        std::uint64_t expectedLine = 0;
        bool tooWide = false;
        for (;;) {
            const Token token = scanner.next(cell);
            if (token == Token::failed) {
                // The zero-byte test comes first because the scanner then fails without setting
                // another flag; a system error is what remains once all the other causes are ruled
                // out. Quote problems are placed at the line the quote opened on, which can lie
                // below the row's first line.
                if (scanner.zeroAt != kNoEnd) return binary(scanner);
                if (scanner.cellTooLong && scanner.quoteOpen) {
                    return fail(scanner.quoteLine, column + 1, quotedCellTooLong(kLongestCell));
                }
                if (scanner.cellTooLong) {
                    return fail(scanner.rowLine, column + 1, cellTooLong(kLongestCell));
                }
                if (scanner.quoteOpen) return fail(scanner.quoteLine, column + 1, unclosedQuote());
                reportSystemError(name, scanner.error);
                return false;
            }
            if (token == Token::end) break;
            const std::uint64_t line = scanner.rowLine;
            if (token == Token::cell) {
                // A blank, unquoted last cell after at least one other is what a closing separator
                // leaves: "1,2," yields a third, empty cell. A quoted "" is a real cell, and with
                // runs of blanks the scanner yields no such cell.
                const bool trailing = scanner.separator != ' ' && scanner.cellEndsLine && column > 0 &&
                                      !scanner.cellQuoted && cell.find_first_not_of(" \t") == std::string::npos;
                if (!firstRowDone) {
                    if (trailing) {
                        trailingStyle = true;
                        continue;
                    }
                    if (header) {
                        const std::size_t first = cell.find_first_not_of(" \t");
                        allNames.push_back(first == std::string::npos ? std::string()
                                                                      : cell.substr(first, cell.find_last_not_of(" \t") - first + 1));
                        ++column;
                        continue;
                    }
                    // Without a header the first row's cells are stored before its width is known,
                    // so the ranges are resolved with no upper end for now.
                    if (column == 0 && !resolveColumns({}, kNoEnd)) return false;
                } else if (trailing && (trailingStyle || column == tableWidth)) {
                    // Under a first row "a,b", the row "1,2," loses its third cell, while "1,"
                    // keeps its second as a missing value.
                    continue;
                }
                if (column == 0) {
                    if (labels) labels->push_back(trimmed(cell));
                    range = 0;
                    if (table.rows == 0 || line != expectedLine) table.lineBreaks.emplace_back(table.rows, line);
                    expectedLine = line + 1;
                }
                // Surplus cells are counted but not stored, so the message at the row's end can
                // give the full count. `firstRowDone` is needed because `tableWidth` is still 0
                // during the first row.
                if (!options.byRows && firstRowDone && column >= tableWidth) {
                    tooWide = true;
                    ++column;
                    continue;
                }
                while (range < table.read.size() && table.read[range].end <= column) ++range;
                // The range now ends beyond `column`, so its start alone decides. With {0,1} and
                // {3,5}, column 2 stops at the second range and is not read; column 3 is.
                if (range < table.read.size() && table.read[range].first <= column) {
                    const auto value = readSampleCell(cell, options.decimalComma);
                    if (!value) {
                        // The first hint that fits wins. The decimal-comma one requires that the
                        // cell, such as "1,5" in a semicolon table, really reads as a number that
                        // way.
                        NotANumberHint hint = NotANumberHint::none;
                        if (!options.decimalComma && scanner.separator != ',' && cell.find(',') != std::string::npos &&
                            readSampleCell(cell, true)) {
                            hint = NotANumberHint::decimalComma;
                        } else if (!firstRowDone && options.header == HeaderRule::no) {
                            hint = NotANumberHint::firstRowIsData;
                        } else if (column == 0 && !allNames.empty() && allNames[0].empty()) {
                            // pandas writes an index of dates or labels so.
                            hint = NotANumberHint::rowIndex;
                        }
                        return fail(line, column + 1, notANumber(cell, hint));
                    }
                    if (!push(*value, line, column + 1)) return false;
                    ++readInRow;
                }
                ++column;
                continue;
            }
            // The end of a row.
            if (!firstRowDone) {
                firstRowDone = true;
                // A dropped trailing cell was not counted, so "a,b," sets a width of 2.
                tableWidth = column;
                if (header) {
                    if (!resolveColumns(allNames, tableWidth)) return false;
                    if (namesOnly) return true;
                    column = 0;
                    readInRow = 0;
                    // Moves on before `rows` is raised, so the header is not counted as data row
                    // 0.
                    continue;
                }
                if (namesOnly) return true;
                // Resolves again with the real width, so a column list is checked against it and
                // `table.width` is right before the padding below uses it.
                if (!resolveColumns({}, tableWidth)) return false;
            }
            if (tooWide) {
                return fail(line, tableWidth + 1, rowTooWide(column, tableWidth));
            }
            if (options.byRows) {
                // The leading 0 makes one more entry than there are rows: rows of 3 and 2 samples
                // give 0, 3, 5, and course k spans entries k and k + 1.
                if (table.rowStarts.empty()) table.rowStarts.push_back(0);
                table.rowStarts.push_back(table.samples.size);
            } else {
                // By columns each row must store exactly `width` samples, or the `i * width +
                // course` lookup would shift for all later rows. A short row is filled with what
                // an empty cell reads as.
                const float absent = *readSampleCell("", false);
                for (; readInRow < table.width; ++readInRow) {
                    if (!push(absent, line, tableWidth + 1)) return false;
                }
            }
            ++table.rows;
            column = 0;
            readInRow = 0;
        }
        // A table without any row has no names, which is no failure here; a full read of it fails
        // just below, as does one with a header alone.
        if (!firstRowDone && namesOnly) return true;
        if (table.rows == 0) return fail(std::max<std::uint64_t>(scanner.rowLine, 1), 1, noRowsOfNumbers());
        return true;
    }

    bool binary(const CellScanner& scanner) const {
        reportFileProblem(name, utf16 ? utf16Table() : binaryTable(scanner.zeroAt));
        return false;
    }

    static bool isSelected(const std::vector<ColumnRange>& read, std::uint64_t c) {
        for (const auto& r : read) {
            if (r.first <= c && c < r.end) return true;
        }
        return false;
    }
};

}  // namespace

// Tells whether column 1 was read under an empty header name, and whether its values count up from
// 0 or 1. A missing first value equals neither, so the base stays -1.
UnnamedFirstColumn unnamedFirstColumn(const TextTable& table) {
    UnnamedFirstColumn first;
    if (table.names.empty() || table.read.empty() || table.read.front().first != 0 || !table.names.front().empty()) {
        return first;
    }
    first.read = true;
    // A single 0 or 1 is no evidence of counting, so at least two rows are needed; by rows, column
    // 1 is not a course of its own.
    if (table.byRows || table.rows < 2) return first;
    const float base = table.sample(0, 0);
    if (base != 0.0f && base != 1.0f) return first;
    for (std::uint64_t i = 1; i < table.rows; ++i) {
        // The row number as its cell reads: rounded once, as a float cell is.
        if (table.sample(0, i) != static_cast<float>(static_cast<double>(i) + base)) return first;
    }
    first.base = static_cast<int>(base);
    return first;
}

std::uint64_t TextTable::lineOf(std::uint64_t row) const {
    auto after = std::upper_bound(lineBreaks.begin(), lineBreaks.end(), row,
                                  [](std::uint64_t r, const std::pair<std::uint64_t, std::uint64_t>& b) { return r < b.first; });
    if (after == lineBreaks.begin()) return row + 1;
    --after;
    return after->second + (row - after->first);
}

// Walks the ranges, taking off each one's length. With {0,1} and {3,5}, k = 2 becomes 1 in the
// second range and gives column 3 + 1 + 1 = 5.
std::uint64_t TextTable::columnOf(std::uint64_t k) const {
    for (const auto& r : read) {
        if (k < r.end - r.first) return r.first + k + 1;
        k -= r.end - r.first;
    }
    return k + 1;
}

std::uint64_t TextTable::storedLength(std::uint64_t course) const {
    return byRows ? rowStarts[course + 1] - rowStarts[course] : rows;
}

// The course must be below courses(); only `i` is checked, and past the end it gives the missing
// value, which lets rows of unequal length be read alike. By columns with width 3, sample 2 of
// course 1 is at 2 * 3 + 1 = 7.
float TextTable::sample(std::uint64_t course, std::uint64_t i) const {
    if (byRows) {
        const std::uint64_t start = rowStarts[course];
        return i < rowStarts[course + 1] - start ? samples.at(start + i) : *readSampleCell("", false);
    }
    return i < rows ? samples.at(i * width + course) : *readSampleCell("", false);
}

// By rows a course is a row, so the course picks the line and the sample the column; by columns it
// is the other way round.
std::uint64_t TextTable::lineOfSample(std::uint64_t course, std::uint64_t i) const {
    return lineOf(byRows ? course : i);
}

std::uint64_t TextTable::columnOfSample(std::uint64_t course, std::uint64_t i) const {
    return columnOf(byRows ? i : course);
}

std::string TextTable::courseName(std::uint64_t course) const {
    if (byRows) return "row " + std::to_string(course + 1) + " (line " + std::to_string(lineOf(course)) + ")";
    const std::string column = "column " + std::to_string(columnOf(course));
    return names.empty() ? column : "'" + shownText(names[course], 60) + "' (" + column + ")";
}

bool readTextTable(const std::string& name, const TableOptions& options, TextTable& table) {
    table = TextTable{};
    const std::string shown = shownName(name);
    Reader reader{shown, isStandardInput(name), options, table};
    if (reader.run(false)) return true;
    // Clears what was read before the failure, so a caller does not see a partial table.
    table = TextTable{};
    return false;
}

bool readTableNames(const std::string& name, const TableOptions& options, std::vector<std::string>& names) {
    TextTable table;
    TableOptions header = options;
    const std::string shown = shownName(name);
    Reader reader{shown, isStandardInput(name), header, table};
    if (!reader.run(true)) return false;
    // Reached only on success, so after a failure the caller's `names` is unchanged.
    names = std::move(table.names);
    return true;
}

bool readRowLabels(const std::string& name, const TableOptions& options, std::vector<std::string>& labels) {
    TextTable table;
    const std::string shown = shownName(name);
    labels.clear();
    Reader reader{shown, isStandardInput(name), options, table, &labels};
    if (!reader.run(false)) return false;
    // Checked after the pass, when the column list has been resolved to ranges. Labels are
    // collected whether or not column 1 is selected, so on this failure, or one midway, `labels`
    // may already hold entries.
    if (!table.read.empty() && table.read.front().first == 0) {
        reportFileProblem(shown, firstColumnCannotNameRows());
        return false;
    }
    return true;
}

bool readTableNames(const std::string& name, std::vector<std::string>& names) {
    return readTableNames(name, TableOptions{}, names);
}

}  // namespace nq::data
