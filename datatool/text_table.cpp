/*
 * Reads a table of numbers from text into a TextTable and answers where each stored sample stood
 * in it. Reader::run drives the work: it settles the separator and the header from a look at the
 * first row, then pulls tokens from CellScanner, which owns the buffer, the quoting and the line
 * count. Cells of the chosen columns are converted and appended to blocks of samples, and the row
 * starts and line breaks kept beside them let the TextTable methods turn a course and sample back
 * into a line and column. The functions at the end are thin entries to the same run.
 */
#include "datatool/text_table.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "datatool/float_text.hpp"
#include "datatool/standard_input.hpp"
#include "io/block_limit.hpp"
#include "io/file_closer.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

// One read's worth, and also how far the search for the first row and for zero bytes reaches
// before any cell is handed out.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// The separator and the header are decided on this much of the first row.
constexpr std::size_t kFirstRowLook = std::size_t{64} << 10;
constexpr std::size_t kLongestCell = std::size_t{64} << 10;
// Stands for a table width not yet known and for "no zero byte seen".
constexpr std::uint64_t kNoEnd = UINT64_MAX;

// The last cell of a row and the row's end are separate tokens. `end` comes only between rows, and
// `failed` leaves its reason in the scanner's fields.
enum class Token { cell, rowEnd, end, failed };

// Needed by commentAhead, which must see one character beyond the longest marker.
constexpr std::size_t kLongestMarker = 8;  // #N/A N/A

// Whether `text`, from a '#' that starts a row, is a whole missing-value cell such as #N/A rather
// than a comment; `text` ends where the row or the input does, or runs on past the marker.
bool startsMarkerCell(std::string_view text, char separator) {
    for (std::string_view marker : {"#N/A N/A", "#N/A", "#NA"}) {
        if (!text.starts_with(marker)) continue;
        // Here the marker ends with the text, which the caller promises is the end of the row or
        // of the input.
        if (text.size() == marker.size()) return true;
        const char next = text[marker.size()];
        if (next == separator || next == '\n' || next == '\r' || (separator == ' ' && next == '\t')) return true;
    }
    return false;
}

// Splits a table into cells and rows. Reads `file` through a buffer (or, with no file, only the
// text it starts with); blank and comment lines never reach the caller.
struct CellScanner {
    std::FILE* file = nullptr;
    std::string buffer;
    // Index of the next unread byte in `buffer`; `dropped` + `at` is its offset in the input.
    std::size_t at = 0;
    bool ended = false;
    char separator = ',';  // ' ' for runs of blanks
    std::uint64_t line = 1;
    bool inRow = false;
    // Set with the cell that ends a line, so that the following call gives rowEnd without reading
    // anything.
    bool rowEndPending = false;
    std::uint64_t rowLine = 0;   // the line of the row being read
    bool cellEndsLine = false;   // the last cell was the row's last one
    bool cellQuoted = false;
    int error = 0;               // errno of a failed read
    bool cellTooLong = false;
    bool quoteOpen = false;      // the input ended, or the cell grew too long, inside quotes
    std::uint64_t quoteLine = 0;  // the line the last quoted cell opened on
    std::uint64_t dropped = 0;   // bytes of the input before the buffer
    std::uint64_t zeroAt = kNoEnd;  // the offset of the first zero byte read, which no text holds

    // Makes at least `n` bytes available after `at` unless the input ends first; false when fewer are.
    bool have(std::size_t n) {
        while (buffer.size() - at < n && !ended) {
            if (!file) {
                ended = true;
                break;
            }
            // The bytes already read are thrown away here, so no index or view into the buffer may
            // be kept across a call that can refill it. `dropped` makes up for the shift.
            buffer.erase(0, at);
            dropped += at;
            at = 0;
            const std::size_t old = buffer.size();
            // Grows beyond the usual size when `n` asks for it; otherwise the loop could find no
            // room for the bytes it waits for.
            buffer.resize(std::max(kBufferBytes, old + n));
            errno = 0;
            const std::size_t got = std::fread(buffer.data() + old, 1, buffer.size() - old, file);
            buffer.resize(old + got);
            if (const void* zero = std::memchr(buffer.data() + old, 0, got); zero && zeroAt == kNoEnd) {
                // `dropped` already counts the bytes erased above, so the sum is an offset in the
                // input: index 10 after 1048576 dropped bytes is 1048586.
                zeroAt = dropped + static_cast<std::uint64_t>(static_cast<const char*>(zero) - buffer.data());
            }
            if (got == 0) {
                // A failed read must leave `error` nonzero, since that is how the scanner tells it
                // from the end of the input.
                if (std::ferror(file)) error = errno != 0 ? errno : EIO;
                ended = true;
            }
        }
        return buffer.size() - at >= n;
    }
    // The cast keeps a byte 0xFF from looking like EOF.
    int peek() { return have(1) ? static_cast<unsigned char>(buffer[at]) : EOF; }
    // A tab is a blank only while it does not separate cells.
    bool blank(int c) const { return (c == ' ' || c == '\t') && c != separator; }
    static bool lineEnd(int c) { return c == '\n' || c == '\r'; }

    // Takes CR LF, a lone CR or a lone LF as one line end, so line numbers agree whichever the
    // file uses.
    void skipLineEnd() {
        if (peek() == '\r') {
            ++at;
            if (peek() == '\n') ++at;
        } else if (peek() == '\n') {
            ++at;
        }
        ++line;
    }
    void skipRestOfLine() {
        while (peek() != EOF && !lineEnd(peek())) ++at;
        skipLineEnd();
    }
    // A '#' that starts a missing-value marker such as #N/A is a cell, not a comment.
    bool commentAhead() {
        // Without the marker and the character after it in the buffer, startsMarkerCell could take
        // the buffer's end for the row's end and a comment such as "#NAME" for a marker.
        have(kLongestMarker + 1);
        return !startsMarkerCell(std::string_view(buffer).substr(at), separator);
    }

    // Gives the next token; `cell` has meaning only with Token::cell. For "1,2" on a line the
    // calls give cell, cell with cellEndsLine set, then rowEnd.
    Token next(std::string& cell) {
        cell.clear();
        cellEndsLine = false;
        cellQuoted = false;
        // A zero byte stops the scan as soon as it is in the buffer, even if good cells still lie
        // before it.
        if (zeroAt != kNoEnd) return Token::failed;
        if (rowEndPending) {
            rowEndPending = false;
            inRow = false;
            return Token::rowEnd;
        }
        if (!inRow) {
            for (;;) {
                while (blank(peek()) || (separator == ' ' && (peek() == ' ' || peek() == '\t'))) {
                    // Leading blanks are kept, since they belong to the first cell if the line
                    // turns out to be a row; they are cleared when it is blank or a comment. With
                    // tab as separator a leading tab is not taken here and gives an empty first
                    // cell.
                    cell += static_cast<char>(buffer[at++]);
                }
                const int c = peek();
                if (c == EOF) return error != 0 ? Token::failed : Token::end;
                if (lineEnd(c)) {
                    skipLineEnd();
                } else if (c == '#' && commentAhead()) {
                    skipRestOfLine();
                } else {
                    break;
                }
                cell.clear();
            }
            inRow = true;
            // Fixed at the start of the row, because a quoted cell with line breaks moves `line`
            // on before the row ends.
            rowLine = line;
            if (separator == ' ') cell.clear();
        }
        if (separator == ' ') {
            while (peek() == ' ' || peek() == '\t') ++at;
            // In this mode the row's end is found only after the blanks behind a cell, so it is
            // returned directly and rowEndPending stays unused: "1 2 " gives two cells and a
            // rowEnd, with no empty cell between. Quotes have no meaning here, and cellEndsLine is
            // not set.
            if (peek() == EOF || lineEnd(peek())) {
                if (peek() != EOF) skipLineEnd();
                inRow = false;
                return error != 0 ? Token::failed : Token::rowEnd;
            }
            while (peek() != EOF && !lineEnd(peek()) && peek() != ' ' && peek() != '\t') {
                // Tested before the character is added, so a cell of exactly kLongestCell is still
                // accepted, as in the other mode.
                if (cell.size() == kLongestCell) return tooLong();
                cell += static_cast<char>(buffer[at++]);
            }
            return Token::cell;
        }
        bool quoted = false;
        // Looks at the blanks already put into `cell`, so that an indented quote still opens a
        // quoted cell.
        bool blanksOnly = cell.find_first_not_of(" \t") == std::string::npos;
        for (;;) {
            if (!quoted) {
                // The run of plain characters already in the buffer, in one step.
                std::size_t end = at;
                while (end < buffer.size() && buffer[end] != separator && buffer[end] != '\n' && buffer[end] != '\r' &&
                       buffer[end] != '"') {
                    ++end;
                }
                if (end > at) {
                    for (std::size_t i = at; i < end && blanksOnly; ++i) blanksOnly = buffer[i] == ' ' || buffer[i] == '\t';
                    cell.append(buffer, at, end - at);
                    at = end;
                    if (cell.size() > kLongestCell) return tooLong();
                    // Back to the top: if the run stopped at the buffer's end, peek below refills
                    // it and the cell goes on.
                    continue;
                }
            }
            const int c = peek();
            // An unclosed quote is blamed only when the input really ended; after a failed read,
            // the read error is the one to report.
            if (c == EOF && quoted && error == 0) {
                quoteOpen = true;
                return Token::failed;
            }
            if (c == EOF || (lineEnd(c) && !quoted)) {
                if (c != EOF) skipLineEnd();
                // Tested after skipLineEnd, because looking for the LF behind a CR can itself run
                // into a read error.
                if (error != 0) return Token::failed;
                cellEndsLine = true;
                rowEndPending = true;
                return Token::cell;
            }
            ++at;
            if (quoted) {
                // Two quotes inside quotes stand for one: "a""b" is read as a"b. Only a single
                // quote closes the cell.
                if (c == '"' && peek() == '"') {
                    ++at;
                    cell += '"';
                } else if (c == '"') {
                    quoted = false;
                } else if (lineEnd(c)) {
                    // A quoted cell holds its line breaks, as pandas writes a name with one.
                    cell += static_cast<char>(c);
                    // CR LF is kept as two characters but counted as one line.
                    if (c == '\r' && peek() == '\n') cell += static_cast<char>(buffer[at++]);
                    ++line;
                } else {
                    cell += static_cast<char>(c);
                }
            } else if (c == separator) {
                // cellEndsLine stays false here, so a separator right before the line end leaves
                // one more, empty cell for the next call: "1,2," gives three cells.
                return Token::cell;
            } else if (c == '"' && blanksOnly) {
                quoted = true;
                cellQuoted = true;
                quoteLine = line;
                // Drops the blanks before the opening quote, which are no part of the cell.
                cell.clear();
            } else {
                cell += static_cast<char>(c);
                blanksOnly = blanksOnly && (c == ' ' || c == '\t');
            }
            if (cell.size() > kLongestCell) {
                // Lets the caller blame a missing closing quote rather than the length.
                quoteOpen = quoted;
                return tooLong();
            }
        }
    }

    Token tooLong() {
        cellTooLong = true;
        return Token::failed;
    }
};

// A quote opens a quoted cell only after a blank or a separator, as in the scanner: a name such
// as size" must not hide the separators after it.
char findSeparator(const std::string& row, bool decimalComma) {
    bool tab = false, semicolon = false, comma = false, quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"' && (i == 0 || std::string_view(" \t,;").find(row[i - 1]) != std::string_view::npos)) {
            quoted = true;
            continue;
        }
        tab = tab || c == '\t';
        semicolon = semicolon || c == ';';
        comma = comma || c == ',';
    }
    // The order settles rows holding several candidates: "1,5;2,5" splits at the semicolon. With a
    // decimal comma, a row that holds only commas falls through to blanks.
    if (tab) return '\t';
    if (semicolon) return ';';
    if (comma && !decimalComma) return ',';
    return ' ';
}

// The length of the row `text` starts with: up to its first line end outside quotes (a quote
// opens a cell as findSeparator takes it to, or after the separator `given`). When a quote is
// not closed in `text`, up to its first line end.
std::size_t rowLength(std::string_view text, char given) {
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '\n' || c == '\r') return i;
        // Restates the test on each character outside quotes, so `quoted` turns true only at a
        // quote that opens a cell.
        quoted = c == '"' && (i == 0 || std::string_view(" \t,;").find(text[i - 1]) != std::string_view::npos ||
                              (given != 0 && text[i - 1] == given));
    }
    // When nothing is found, find_first_of gives the largest size_t, and min turns that into the
    // length of the text.
    return quoted ? std::min(text.find_first_of("\r\n"), text.size()) : text.size();
}

// The first row of the table (its first kFirstRowLook bytes, with the line breaks of quoted
// cells), or empty when there is none in the first buffer; the scanner's buffer is left as it is.
// A line is skipped here exactly when the scanner skips it, under the separator that line would
// give: blank, or a comment.
std::string firstRowText(CellScanner& scanner, const TableOptions& options) {
    // Fills the buffer without moving `at`. Nothing below reads more, so the view stays valid.
    scanner.have(kBufferBytes);
    std::string_view text(scanner.buffer);
    text.remove_prefix(scanner.at);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string row(text.substr(0, std::min(end, kFirstRowLook)));
        const char separator = options.separator != 0 ? options.separator : findSeparator(row, options.decimalComma);
        // Mirrors CellScanner::blank: with tab as separator a row of tabs is a row of empty cells,
        // not a blank line.
        const std::size_t first = row.find_first_not_of(separator == '\t' ? " " : " \t");
        if (first != std::string::npos && (row[first] != '#' || startsMarkerCell(text.substr(first, end - first), separator))) {
            return std::string(text.substr(0, std::min(rowLength(text, options.separator), kFirstRowLook)));
        }
        // Removes one character of the line end. The LF of a CR LF then looks like an empty line
        // and is skipped on the next turn.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return {};
}

// The cells of the first row as far as `text` holds them whole.
std::vector<std::string> cellsOf(const std::string& text, char separator, bool cut) {
    CellScanner scanner;
    scanner.buffer = text;
    scanner.separator = separator;
    std::vector<std::string> cells;
    std::string cell;
    while (scanner.next(cell) == Token::cell) {
        cells.push_back(cell);
        // In a text cut short, the cell that runs up to its end may be only the beginning of one,
        // so it does not help decide on a header.
        if (scanner.cellEndsLine && cut) cells.pop_back();
    }
    return cells;
}

// One item of a column LIST: a column number, a range of them, or a header name.
struct ListItem {
    std::string name;
    std::uint64_t first = 0;  // 1-based
    std::uint64_t last = 0;
};

// Nothing for zero, as columns count from 1, and nothing for more than 12 digits, which keeps
// strtoull from overflowing.
std::optional<std::uint64_t> columnNumber(std::string_view text) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::uint64_t n = std::strtoull(std::string(text).c_str(), nullptr, 10);
    if (n == 0) return std::nullopt;
    return n;
}

// "1,3-5,age" gives 1 to 1, 3 to 5 and the name age. Whatever is neither a number nor a range
// becomes a name, even "0" or an empty item; columnListProblem is where those are refused. A
// header made only of digits cannot be asked for by name, because it is taken as a number.
std::vector<ListItem> parseList(const std::string& list) {
    std::vector<ListItem> items;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        const std::string_view text = std::string_view(list).substr(at, comma - at);
        ListItem item;
        const std::size_t dash = text.find('-');
        const auto single = columnNumber(text);
        const auto from = dash == std::string_view::npos ? std::nullopt : columnNumber(text.substr(0, dash));
        const auto to = dash == std::string_view::npos ? std::nullopt : columnNumber(text.substr(dash + 1));
        if (single) {
            item.first = item.last = *single;
        } else if (from && to) {
            item.first = *from;
            item.last = *to;
        } else {
            item.name = std::string(text);
        }
        items.push_back(item);
        if (comma == list.size()) break;
        at = comma + 1;
    }
    return items;
}

bool mentionsNames(const TableOptions& options) {
    for (const std::string* list : {&options.columns, &options.skipColumns}) {
        if (list->empty()) continue;
        for (const auto& item : parseList(*list)) {
            if (!item.name.empty()) return true;
        }
    }
    return false;
}

// Sorted, merged ranges of 0-based columns.
std::vector<ColumnRange> merged(std::vector<ColumnRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ColumnRange& a, const ColumnRange& b) { return a.first < b.first; });
    std::vector<ColumnRange> out;
    for (const auto& r : ranges) {
        if (!out.empty() && r.first <= out.back().end) {
            // The maximum matters when a range lies inside the one before: 0 to 5 followed by 1 to
            // 2 must still end at 5.
            out.back().end = std::max(out.back().end, r.end);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

std::string trimmed(const std::string& cell) {
    const std::size_t first = cell.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
}

// Holds the state of one reading. The name, options and table are references to the caller's
// objects and must outlive it.
struct Reader {
    const std::string& name;  // as messages name the table
    bool fromStandardInput;
    const TableOptions& options;
    TextTable& table;
    std::vector<std::string>* labels = nullptr;  // when given, gets the first cell of every data row
    bool utf16 = false;  // the file starts with a UTF-16 byte-order mark

    bool fail(std::uint64_t line, std::uint64_t column, const std::string& problem) const {
        std::fprintf(stderr, "%s:%llu:%llu: %s\n", name.c_str(), static_cast<unsigned long long>(line),
                     static_cast<unsigned long long>(column), problem.c_str());
        return false;
    }

    // The columns to read: resolved against the header's `allNames` and the table's `width`.
    bool resolveColumns(const std::vector<std::string>& allNames, std::uint64_t width) {
        const bool skip = !options.skipColumns.empty();
        const std::string option = skip ? "--skip-columns" : "--columns";
        const std::string& list = skip ? options.skipColumns : options.columns;
        std::vector<ColumnRange> listed;
        if (list.empty()) {
            listed.push_back({0, width});
        } else {
            for (const auto& item : parseList(list)) {
                if (!item.name.empty()) {
                    const auto found = std::find(allNames.begin(), allNames.end(), item.name);
                    const std::string shown = shownText(item.name, 60);
                    if (found == allNames.end()) {
                        reportFileProblem(name, option + ": " +
                                                    (allNames.empty() ? "no header row to find column '" + shown + "' in"
                                                                      : "no column named '" + shown + "' in the header"));
                        return false;
                    }
                    const auto c = static_cast<std::uint64_t>(found - allNames.begin());
                    // Which of the columns of one name was meant cannot be told.
                    if (const auto again = std::find(found + 1, allNames.end(), item.name); again != allNames.end()) {
                        reportFileProblem(name, sharedColumnName(option, item.name, c + 1,
                                                                 static_cast<std::uint64_t>(again - allNames.begin()) + 1));
                        return false;
                    }
                    listed.push_back({c, c + 1});
                } else if (item.last < item.first || item.last > width) {
                    std::string which = std::to_string(item.first);
                    if (item.last != item.first) which.append("-").append(std::to_string(item.last));
                    reportFileProblem(name, option + ": no column " + which + " in a table of " +
                                                counted(static_cast<long long>(width), "column"));
                    return false;
                } else {
                    // From counted from 1 with the end included to counted from 0 with the end
                    // left out: 3-5 becomes 2 to 5.
                    listed.push_back({item.first - 1, item.last});
                }
            }
        }
        // Sorting makes the table's order count, not the list's: "5,2" reads column 2 and then
        // column 5.
        listed = merged(listed);
        table.read.clear();
        if (!skip) {
            table.read = listed;
        } else {
            // Takes the gaps between the listed ranges. In a width of 6, skipping 0 to 1 and 3 to
            // 4 leaves 1 to 3 and 4 to 6.
            std::uint64_t from = 0;
            for (const auto& r : listed) {
                if (r.first > from) table.read.push_back({from, r.first});
                from = r.end;
            }
            if (from < width) table.read.push_back({from, width});
        }
        table.width = 0;
        for (const auto& r : table.read) table.width += r.end - r.first;
        if (!allNames.empty()) {
            for (const auto& r : table.read) {
                for (std::uint64_t c = r.first; c < r.end; ++c) table.names.push_back(allNames[c]);
            }
        }
        return true;
    }

    // Appends one sample. The store grows by whole blocks, so samples already held are never
    // moved. `line` and `column` serve only the messages.
    bool push(float value, std::uint64_t line, std::uint64_t column) {
        SampleStore& store = table.samples;
        const std::uint64_t block = std::uint64_t{1} << SampleStore::kBlockShift;
        if (!fitsOneBlock(store.size + 1, sizeof(float))) {
            return fail(line, column, "more than the " + std::to_string(kLargestBlockBytes / sizeof(float)) +
                                          " samples a time-course file holds");
        }
        // True for the very first sample and whenever the last block is full.
        if (store.size % block == 0) {
            store.blocks.emplace_back(static_cast<float*>(std::malloc(block * sizeof(float))));
            if (!store.blocks.back()) {
                return fail(line, column, "cannot obtain memory for more than " + counted(static_cast<long long>(store.size), "sample"));
            }
        }
        store.blocks.back()[store.size % block] = value;
        ++store.size;
        return true;
    }

    bool run(bool namesOnly) {
        errno = 0;
        // Stays empty for standard input, so that stdin is not closed with it.
        OwnedFile file(fromStandardInput ? nullptr : std::fopen(name.c_str(), "rb"));
        if (!file && !fromStandardInput) {
            reportSystemError(name, errno);
            return false;
        }
        CellScanner scanner;
        scanner.file = fromStandardInput ? stdin : file.get();
        // UTF-16 text holds zero bytes too; its byte-order mark tells it from any other binary file.
        utf16 = scanner.have(2) && (scanner.buffer.compare(0, 2, "\xFF\xFE") == 0 || scanner.buffer.compare(0, 2, "\xFE\xFF") == 0);
        // Steps over a UTF-8 byte-order mark, which would otherwise become part of the first cell
        // and make a number look like a name.
        if (scanner.have(3) && scanner.buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) scanner.at = 3;
        const std::string firstRow = firstRowText(scanner, options);
        // A binary file given by mistake: one line, not a cell of its bytes.
        if (scanner.zeroAt != kNoEnd) return binary(scanner);
        // A row of the full look length is taken as cut off, so its last cell may be incomplete.
        const bool cut = firstRow.size() == kFirstRowLook;
        scanner.separator = options.separator != 0 ? options.separator : findSeparator(firstRow, options.decimalComma);

        // Only columns taken by number are known before the header is read.
        bool header = options.header == HeaderRule::yes || mentionsNames(options);
        if (options.header == HeaderRule::automatic && !header) {
            const std::vector<std::string> cells = cellsOf(firstRow, scanner.separator, cut);
            // The first row's width is not settled yet, so the columns are resolved without an
            // end. No list here holds a name, or `header` would already be true.
            if (!resolveColumns({}, kNoEnd)) return false;
            for (std::size_t c = 0; c < cells.size() && !header; ++c) {
                // One chosen cell that is neither a number nor a missing value makes the row a
                // header. Columns left out do not count, so a date in a skipped column does not
                // turn a row of data into names.
                header = isSelected(table.read, c) && !isSampleCell(cells[c], options.decimalComma);
            }
            // Discards the provisional columns. This has to come before byRows is set, or that
            // would be lost.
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
                if (scanner.zeroAt != kNoEnd) return binary(scanner);
                if (scanner.cellTooLong && scanner.quoteOpen) {
                    return fail(scanner.quoteLine, column + 1,
                                "a quoted cell of more than " + std::to_string(kLongestCell) + " characters (its closing quote missing?)");
                }
                if (scanner.cellTooLong) {
                    return fail(scanner.rowLine, column + 1, "a cell of more than " + std::to_string(kLongestCell) + " characters");
                }
                if (scanner.quoteOpen) return fail(scanner.quoteLine, column + 1, unclosedQuote());
                reportSystemError(name, scanner.error);
                return false;
            }
            if (token == Token::end) break;
            const std::uint64_t line = scanner.rowLine;
            if (token == Token::cell) {
                // An empty, unquoted cell that ends its line behind at least one other cell: what
                // a separator at the end of a row leaves.
                const bool trailing = scanner.separator != ' ' && scanner.cellEndsLine && column > 0 &&
                                      !scanner.cellQuoted && cell.find_first_not_of(" \t") == std::string::npos;
                if (!firstRowDone) {
                    if (trailing) {
                        // The first row ended in a separator, so the empty last cell of later rows
                        // is dropped too. Without this, only an empty cell just beyond the table's
                        // width is dropped, and "3," in a two-column table keeps its second cell
                        // as a missing value.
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
                    // Samples must be stored before the first row's width is known, so the columns
                    // are resolved without an end now and again at the row's end.
                    if (column == 0 && !resolveColumns({}, kNoEnd)) return false;
                } else if (trailing && (trailingStyle || column == tableWidth)) {
                    continue;
                }
                if (column == 0) {
                    if (labels) labels->push_back(trimmed(cell));
                    range = 0;
                    if (table.rows == 0 || line != expectedLine) table.lineBreaks.emplace_back(table.rows, line);
                    expectedLine = line + 1;
                }
                if (!options.byRows && firstRowDone && column >= tableWidth) {
                    // The cells are still counted up to the row's end, so that the message can
                    // give the full number.
                    tooWide = true;
                    ++column;
                    continue;
                }
                while (range < table.read.size() && table.read[range].end <= column) ++range;
                // `range` only moves forward within a row, which works because the ranges are
                // sorted and do not overlap.
                if (range < table.read.size() && table.read[range].first <= column) {
                    const auto value = readSampleCell(cell, options.decimalComma);
                    if (!value) {
                        std::string problem = "'" + shownText(cell, 40) + "' is not a number";
                        // The cell is tried again with a decimal comma only to see whether that
                        // hint would help; the value is not used.
                        if (!options.decimalComma && scanner.separator != ',' && cell.find(',') != std::string::npos &&
                            readSampleCell(cell, true)) {
                            problem += " (--decimal-comma reads a comma as the decimal mark)";
                        } else if (!firstRowDone && options.header == HeaderRule::no) {
                            problem += " (the first row is read as data: --header no)";
                        } else if (column == 0 && !allNames.empty() && allNames[0].empty()) {
                            // pandas writes an index of dates or labels so.
                            problem += " (column 1 has no name: a row index? --skip-columns 1 leaves it out)";
                        }
                        return fail(line, column + 1, problem);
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
                // The first row, header or not, sets the width the later rows are held to when
                // courses are columns.
                tableWidth = column;
                if (header) {
                    if (!resolveColumns(allNames, tableWidth)) return false;
                    if (namesOnly) return true;
                    column = 0;
                    readInRow = 0;
                    // Skips the count below, so a header is not a row of data.
                    continue;
                }
                if (namesOnly) return true;
                if (!resolveColumns({}, tableWidth)) return false;
            }
            if (tooWide) {
                return fail(line, tableWidth + 1, "row has " + counted(static_cast<long long>(column), "cell") +
                                                      ", the first row " + counted(static_cast<long long>(tableWidth), "cell"));
            }
            if (options.byRows) {
                if (table.rowStarts.empty()) table.rowStarts.push_back(0);
                // One entry more than there are rows: rows of 3 and 2 samples give 0, 3 and 5, and
                // row r runs from entry r up to entry r + 1.
                table.rowStarts.push_back(table.samples.size);
            } else {
                // Short rows are filled up with the value of an empty cell. Each row must store
                // exactly table.width samples, or the index in TextTable::sample would drift.
                const float absent = *readSampleCell("", false);
                for (; readInRow < table.width; ++readInRow) {
                    if (!push(absent, line, tableWidth + 1)) return false;
                }
            }
            ++table.rows;
            column = 0;
            readInRow = 0;
        }
        // A table without any row has no names, which is no failure when only names were wanted.
        if (!firstRowDone && namesOnly) return true;
        if (table.rows == 0) return fail(std::max<std::uint64_t>(scanner.rowLine, 1), 1, "no rows of numbers");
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

// Checks a list without a table, so a column beyond the width or an unknown name passes here and
// is reported by resolveColumns. Returns an empty string when nothing is wrong.
std::string columnListProblem(const std::string& list) {
    if (list.empty()) return "an empty column list";
    for (const auto& item : parseList(list)) {
        if (item.name.empty() && item.first == 0) return "an empty item in the column list '" + list + "'";
        if (item.name.empty() && item.last < item.first) {
            return "the column range " + std::to_string(item.first) + "-" + std::to_string(item.last) + " runs backwards";
        }
        if (item.name.find_first_not_of(" ") == std::string::npos && !item.name.empty()) {
            return "an empty item in the column list '" + list + "'";
        }
        // Catches what parseList could not read as a number and therefore kept as a name, such as
        // "0", "3-" or "1-2-3".
        if (!item.name.empty() && item.name.find_first_not_of("0123456789-") == std::string::npos) {
            return "'" + item.name + "' is no column number or range (N or N-M, counted from 1)";
        }
    }
    return {};
}

// Looks for a first column that is read as samples though its header is empty. When its values
// count up by one from 0 or 1, as in 0, 1, 2, `base` gets the starting number; any other value, a
// missing one included, leaves it unset.
UnnamedFirstColumn unnamedFirstColumn(const TextTable& table) {
    UnnamedFirstColumn first;
    if (table.names.empty() || table.read.empty() || table.read.front().first != 0 || !table.names.front().empty()) {
        return first;
    }
    first.read = true;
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

// Walks the read ranges, taking the length of each passed one off `k`. With 1 to 3 and 4 to 6
// read, k = 2 skips the first range and gives column 5, counted from 1.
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

// A sample index beyond a course's end gives the value of an empty cell, so courses of unequal
// length can be read to a common length. `course` itself must exist.
float TextTable::sample(std::uint64_t course, std::uint64_t i) const {
    if (byRows) {
        const std::uint64_t start = rowStarts[course];
        return i < rowStarts[course + 1] - start ? samples.at(start + i) : *readSampleCell("", false);
    }
    // Stored row by row, so neighbours in a course are `width` apart: with width 4, sample 2 of
    // course 1 is at index 9.
    return i < rows ? samples.at(i * width + course) : *readSampleCell("", false);
}

std::uint64_t TextTable::lineOfSample(std::uint64_t course, std::uint64_t i) const {
    // A course is a row or a column, so the course and the sample index swap roles here and in
    // columnOfSample.
    return lineOf(byRows ? course : i);
}

std::uint64_t TextTable::columnOfSample(std::uint64_t course, std::uint64_t i) const {
    return columnOf(byRows ? i : course);
}

std::string TextTable::courseName(std::uint64_t course) const {
    if (byRows) return "row " + std::to_string(course + 1) + " (line " + std::to_string(lineOf(course)) + ")";
    const std::string column = "column " + std::to_string(columnOf(course));
    // `names` holds only the columns that were read, in their order, so a course number indexes it
    // directly.
    return names.empty() ? column : "'" + shownText(names[course], 60) + "' (" + column + ")";
}

bool readTextTable(const std::string& name, const TableOptions& options, TextTable& table) {
    table = TextTable{};
    const std::string shown = shownName(name);
    Reader reader{shown, isStandardInput(name), options, table};
    if (reader.run(false)) return true;
    // Drops what was read before the failure, so the caller never sees part of a table.
    table = TextTable{};
    return false;
}

// Stops after the first row, so later cells are not checked. `names` is replaced only on success
// and is empty when the table has no header.
bool readTableNames(const std::string& name, const TableOptions& options, std::vector<std::string>& names) {
    TextTable table;
    TableOptions header = options;
    const std::string shown = shownName(name);
    Reader reader{shown, isStandardInput(name), header, table};
    if (!reader.run(true)) return false;
    names = std::move(table.names);
    return true;
}

// Reads the whole table a second way, with the labels taken from column 1 whether or not that
// column is chosen. After a failure `labels` may hold those collected so far.
bool readRowLabels(const std::string& name, const TableOptions& options, std::vector<std::string>& labels) {
    TextTable table;
    const std::string shown = shownName(name);
    labels.clear();
    Reader reader{shown, isStandardInput(name), options, table, &labels};
    if (!reader.run(false)) return false;
    // Can be tested only now, because the columns are resolved during the run.
    if (!table.read.empty() && table.read.front().first == 0) {
        reportFileProblem(shown, "the first column is read as samples, so it cannot name the rows; "
                                 "--skip-columns 1 leaves it out, as for pack");
        return false;
    }
    return true;
}

bool readTableNames(const std::string& name, std::vector<std::string>& names) {
    return readTableNames(name, TableOptions{}, names);
}

}  // namespace nq::data
