#pragma once
// A text table of numbers, read as a stream: the cells are parsed as they arrive and only the
// samples are kept, so a table costs about 4 bytes a cell whatever its shape.
//
// The table: an optional UTF-8 byte-order mark; lines ended by LF, CRLF or CR; blank lines and
// lines whose first non-blank character is '#' are skipped; cells separated by commas, tabs,
// semicolons or runs of blanks (found on the first row unless given: a tab if there is one, else
// a semicolon, else a comma unless commas are decimal marks, else blanks); a cell in double
// quotes may hold the separator and line breaks ("" stands for "); one separator at the end of a
// line is no cell when the first row ends that way too or the row would otherwise be one cell
// too wide. A file holding a zero byte is binary, not a table.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datatool/formats/column_lists.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {

enum class HeaderRule { automatic, yes, no };

struct TableOptions {
    bool byRows = false;        // a course per row instead of a course per column
    HeaderRule header = HeaderRule::automatic;
    char separator = 0;         // 0: found on the first row; ' ' for runs of blanks
    bool decimalComma = false;  // "1,5" is 1.5 (then a comma never separates)
    std::string columns;        // the columns to read (a LIST), empty for all of them
    std::string skipColumns;    // the columns to leave out (a LIST)
};

// Floats in blocks of a fixed size, so that growing never copies what is there.
struct SampleStore {
    static constexpr unsigned kBlockShift = 20;
    std::vector<FloatBlock> blocks;
    std::uint64_t size = 0;
    float at(std::uint64_t i) const { return blocks[i >> kBlockShift][i & ((1u << kBlockShift) - 1)]; }
};

struct TextTable {
    bool byRows = false;
    std::vector<std::string> names;        // the header's names of the columns read (none without one)
    std::vector<ColumnRange> read;         // the table columns read, ascending
    std::uint64_t width = 0;               // columns read; by columns, the number of courses
    std::uint64_t rows = 0;                // data rows; by rows, the number of courses
    SampleStore samples;                   // every cell read, row after row; missing ones are NaN
    std::vector<std::uint64_t> rowStarts;  // by rows: where each row starts in `samples`, and the end
    std::vector<std::pair<std::uint64_t, std::uint64_t>> lineBreaks;  // (row, line) where rows skip lines

    std::uint64_t courses() const { return byRows ? rows : width; }
    // The file line of data row `row`, and the 1-based table column of the k-th column read.
    std::uint64_t lineOf(std::uint64_t row) const;
    std::uint64_t columnOf(std::uint64_t k) const;
    // How many samples course k has stored (by rows, its row's cells read), and sample i of it:
    // NaN for a missing or absent cell.
    std::uint64_t storedLength(std::uint64_t course) const;
    float sample(std::uint64_t course, std::uint64_t i) const;
    // Where sample i of course k came from, and how to name course k in a message: its header
    // name and column, its column, or its row's line.
    std::uint64_t lineOfSample(std::uint64_t course, std::uint64_t i) const;
    std::uint64_t columnOfSample(std::uint64_t course, std::uint64_t i) const;
    std::string courseName(std::uint64_t course) const;
};

// Reads `name` into `table`. A file that cannot be read, a binary or UTF-16 file, a cell that is
// neither a number nor a missing value, a quoted cell never closed, a row longer than the first,
// a column list naming what is not there (or a name two columns share), or more samples than a
// time-course file holds, is reported in one line on standard error naming the file (and line
// and column) and gives false. Cell text in the message is shown escaped (shownText).
bool readTextTable(const std::string& name, const TableOptions& options, TextTable& table);

// Only the names of the columns a table's header row gives for `options`' columns (empty when
// the table has no header row); false, reported, on failure.
bool readTableNames(const std::string& name, const TableOptions& options, std::vector<std::string>& names);
// By rows: the first cell of each data row of a table read with `options` (its header row, if
// any, left out), the column that `--skip-columns 1` leaves out; false, reported, when the table
// cannot be read or that column is among those read.
bool readRowLabels(const std::string& name, const TableOptions& options, std::vector<std::string>& labels);
// The same as readTableNames with every column.
bool readTableNames(const std::string& name, std::vector<std::string>& names);

// Column 1 of a table read with a header, when the header gives it no name: how pandas'
// DataFrame.to_csv() and R's write.csv() write a row index.
struct UnnamedFirstColumn {
    bool read = false;  // column 1 is read and has no name
    int base = -1;      // 0 or 1 when it holds the row numbers counted from there, else -1
};
UnnamedFirstColumn unnamedFirstColumn(const TextTable& table);

}  // namespace nq::data
