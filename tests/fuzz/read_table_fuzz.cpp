// The data tool's text-table reader on arbitrary bytes, with the table options drawn from the
// first bytes: a table it accepts must be consistent in its shape, hold the C library's float for
// every cell it reads whole, hold only values that read back as the same bits, and read the same
// with a comment line before it; pack must write exactly those values under its rules for missing
// samples and ragged courses; anything refused is refused in one line naming the table.
//
// Input: byte 0 the flags (--rows, --decimal-comma, --header, --missing, --ragged, --scale one), byte 1
// the separator, byte 2 the column list's kind; with a list, the bytes up to the next newline (at
// most 24) are the list. The rest is the table.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datatool/commands/commands.hpp"
#include "datatool/text/float_text.hpp"
#include "datatool/formats/text_table.hpp"
#include "fuzz_target.hpp"

namespace {

using nq::data::HeaderRule;
using nq::data::TableOptions;
using nq::data::TextTable;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "read_table_fuzz: %s\n", what);
    std::abort();
}

void require(bool holds, const char* what) {
    if (!holds) fault(what);
}

// An anonymous in-memory file and the name that opens it.
struct MemoryFile {
    int descriptor = -1;
    std::string name;
    explicit MemoryFile(const char* label) {
        descriptor = memfd_create(label, 0);
        if (descriptor < 0) fault("memfd_create failed");
        name = "/proc/self/fd/" + std::to_string(descriptor);
    }
    ~MemoryFile() { close(descriptor); }
    void assign(const std::string& bytes) const {
        if (ftruncate(descriptor, 0) != 0 || lseek(descriptor, 0, SEEK_SET) != 0 || pwrite(descriptor, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            fault("cannot fill a memory file");
        }
    }
    std::string contents() const {
        std::string bytes;
        char chunk[4096];
        for (off_t at = 0;;) {
            const ssize_t got = pread(descriptor, chunk, sizeof chunk, at);
            if (got < 0) fault("cannot read a memory file");
            if (got == 0) return bytes;
            bytes.append(chunk, static_cast<std::size_t>(got));
            at += got;
        }
    }
};

// Runs `call` with standard error going into a memory file; gives what it wrote.
template <typename Call>
std::string captureErrors(Call call) {
    static MemoryFile errors("stderr");
    errors.assign("");
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(errors.descriptor, 2);
    call();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return errors.contents();
}

// The lines of what was said on standard error; none may hold a control character, which would
// reach the terminal raw (a cell's escape sequence).
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) fault("a message without its newline");
        for (std::size_t i = at; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            require(c >= 0x20 && c != 0x7F, "a message with a control character in it");
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

bool names(const std::string& line, const std::string& name) { return line.rfind(name + ":", 0) == 0; }

struct Case {
    TableOptions options;
    std::string missing = "refuse";
    bool trim = false;
    bool scaleOne = false;
    std::string table;
};

Case decode(const std::uint8_t* data, std::size_t size) {
    Case c;
    if (size < 3) {
        c.table.assign(reinterpret_cast<const char*>(data), size);
        return c;
    }
    const std::uint8_t flags = data[0];
    c.options.byRows = flags & 1;
    c.options.decimalComma = flags & 2;
    c.options.header = std::array{HeaderRule::automatic, HeaderRule::yes, HeaderRule::no, HeaderRule::automatic}[(flags >> 2) & 3];
    c.missing = std::array{"refuse", "drop", "keep", "refuse"}[(flags >> 4) & 3];
    c.trim = flags & 64;
    c.scaleOne = flags & 128;
    static constexpr char kSeparators[] = {0, '\t', ' ', ',', ';', '|', ':', 0};
    c.options.separator = kSeparators[data[1] % 8];
    if (c.options.decimalComma && c.options.separator == ',') c.options.separator = 0;
    std::size_t at = 3;
    if (data[2] % 3 != 0) {
        std::string list;
        while (at < size && data[at] != '\n' && list.size() < 24) list += static_cast<char>(data[at++]);
        if (at < size && data[at] == '\n') ++at;
        // pack refuses such a list before reading anything.
        if (nq::data::columnListProblem(list).empty()) (data[2] % 3 == 1 ? c.options.columns : c.options.skipColumns) = list;
    }
    c.table.assign(reinterpret_cast<const char*>(data + at), size - at);
    return c;
}

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void checkShape(const Case& c, const TextTable& table) {
    require(table.byRows == c.options.byRows, "the table's direction is not the one asked for");
    require(table.rows >= 1, "a table accepted without a row");
    std::uint64_t width = 0, from = 0;
    for (const auto& r : table.read) {
        require(r.first < r.end && r.first >= from, "the columns read are not ascending ranges");
        width += r.end - r.first;
        from = r.end;
    }
    require(width == table.width, "the width is not the columns read");
    require(table.names.empty() || table.names.size() == table.width, "a name for some columns only");
    if (table.byRows) {
        require(table.rowStarts.size() == table.rows + 1 && table.rowStarts.front() == 0 &&
                    table.rowStarts.back() == table.samples.size,
                "the row starts do not cover the samples");
        for (std::uint64_t k = 0; k < table.rows; ++k) {
            require(table.rowStarts[k] <= table.rowStarts[k + 1], "row starts out of order");
            require(table.storedLength(k) <= table.width, "a row stores more cells than are read");
        }
    } else {
        require(table.samples.size == table.rows * table.width, "the samples are not rows times columns");
    }
    std::uint64_t lines = 1;
    for (char ch : c.table) lines += ch == '\n' || ch == '\r' ? 1 : 0;
    for (std::uint64_t r = 0; r < table.rows; ++r) {
        require(table.lineOf(r) >= 1 && table.lineOf(r) <= lines, "a row on a line the table does not have");
        require(r == 0 || table.lineOf(r) > table.lineOf(r - 1), "rows on lines out of order");
    }
    for (std::uint64_t i = 0; i < table.samples.size; ++i) {
        require(!std::isinf(table.samples.at(i)), "an infinity stored as a sample");
    }
    for (std::uint64_t k = 0; k < table.courses(); ++k) {
        require(!table.courseName(k).empty(), "a course without a name");
        const std::uint64_t length = table.storedLength(k);
        for (std::uint64_t i = 0; i < length; ++i) {
            const std::uint64_t stored = table.byRows ? table.rowStarts[k] + i : i * table.width + k;
            require(bitsOf(table.sample(k, i)) == bitsOf(table.samples.at(stored)), "a course's sample is another cell");
            const std::uint64_t column = table.columnOfSample(k, i);
            bool read = false;
            for (const auto& r : table.read) read = read || (r.first < column && column <= r.end);
            require(read, "a sample from a column not read");
        }
    }
}

// The values written out as a plain table and read again must come back as the same bits.
void checkValuesReadBack(const TextTable& table) {
    if (table.byRows || table.width == 0) return;
    std::string text;
    for (std::uint64_t r = 0; r < table.rows; ++r) {
        for (std::uint64_t k = 0; k < table.width; ++k) {
            const float v = table.samples.at(r * table.width + k);
            if (k > 0) text += ',';
            text += std::isnan(v) ? std::string("nan") : nq::data::formatFloat(v);
        }
        text += '\n';
    }
    static MemoryFile copy("copy.csv");
    copy.assign(text);
    TableOptions plain;
    plain.header = HeaderRule::no;
    plain.separator = ',';
    TextTable again;
    bool ok = false;
    const std::string errors = captureErrors([&] { ok = nq::data::readTextTable(copy.name, plain, again); });
    require(ok && errors.empty(), "the values as text are refused");
    require(again.rows == table.rows && again.width == table.width, "the values as text have another shape");
    for (std::uint64_t i = 0; i < table.samples.size; ++i) {
        const float was = table.samples.at(i), now = again.samples.at(i);
        require(std::isnan(was) ? std::isnan(now) : bitsOf(was) == bitsOf(now), "a value that does not read back");
    }
}

// For a table with its separator given, read by columns from its first row, every cell that the
// C library reads whole as a finite float must be stored as exactly that float: split here on its
// own, line by line, on the separator or on runs of blanks.
void checkValuesAgainstTheLibrary(const Case& c, const TextTable& table) {
    const TableOptions& o = c.options;
    const char separator = o.separator;
    if (separator == 0 || o.decimalComma || o.header == HeaderRule::yes || !table.names.empty() || o.byRows ||
        !o.columns.empty() || !o.skipColumns.empty() || c.table.find_first_of("\"#\xEF") != std::string::npos) {
        return;
    }
    const auto blank = [&](char ch) { return (ch == ' ' || ch == '\t') && (separator == ' ' || ch != separator); };
    std::uint64_t row = 0;
    std::size_t at = 0;
    while (at <= c.table.size()) {
        const std::size_t end = std::min(c.table.find_first_of("\r\n", at), c.table.size());
        const std::string line = c.table.substr(at, end - at);
        at = end + 1;
        std::size_t from = 0;
        while (from < line.size() && blank(line[from])) ++from;
        if (from == line.size()) continue;
        require(row < table.rows, "fewer rows stored than the table has");
        for (std::uint64_t k = 0; from <= line.size() && k < table.width; ++k) {
            std::size_t stop = from;
            while (stop < line.size() && (separator == ' ' ? !blank(line[stop]) : line[stop] != separator)) ++stop;
            std::string cell = line.substr(from, stop - from);
            from = stop + 1;
            if (separator == ' ') {
                while (from < line.size() && blank(line[from])) ++from;
            }
            while (!cell.empty() && blank(cell.back())) cell.pop_back();
            const std::size_t first = cell.find_first_not_of(" \t");
            if (first == std::string::npos || cell.find_first_of("\v\f", first) != std::string::npos) continue;
            char* rest = nullptr;
            errno = 0;
            const float value = std::strtof(cell.c_str() + first, &rest);
            if (*rest != 0 || errno != 0 || !std::isfinite(value)) continue;
            require(bitsOf(table.samples.at(row * table.width + k)) == bitsOf(value), "a number stored as another value");
        }
        ++row;
    }
    require(row == table.rows, "more rows stored than the table has");
}

// A comment line before the first row changes nothing but the lines: not the separator, nor the
// header, nor a value.
void checkCommentChangesNothing(const Case& c, const TextTable& table, bool read) {
    const std::size_t bom = c.table.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    std::string text = c.table;
    text.insert(bom, "#Note, a comment; with\tseparators\n");
    static MemoryFile commented("commented.csv");
    commented.assign(text);
    TextTable again;
    bool ok = false;
    captureErrors([&] { ok = nq::data::readTextTable(commented.name, c.options, again); });
    require(ok == read, "a comment line changes whether the table is read");
    if (!ok) return;
    require(again.rows == table.rows && again.width == table.width && again.names == table.names &&
                again.samples.size == table.samples.size && again.rowStarts == table.rowStarts,
            "a comment line changes the table's shape");
    for (std::uint64_t i = 0; i < table.samples.size; ++i) {
        const float was = table.samples.at(i), now = again.samples.at(i);
        require(bitsOf(was) == bitsOf(now), "a comment line changes a value");
    }
}

// pack on the same table: on success the file holds the courses the rules keep, their first t
// samples as read.
void checkPack(const Case& c, const MemoryFile& input, const TextTable& table, bool read) {
    static MemoryFile output("out.tc");
    output.assign("");
    nq::data::Arguments arguments;
    if (c.options.byRows) arguments.push_back("--rows");
    if (c.options.decimalComma) arguments.push_back("--decimal-comma");
    const HeaderRule h = c.options.header;
    arguments.insert(arguments.end(), {"--header", h == HeaderRule::yes ? "yes" : h == HeaderRule::no ? "no" : "auto"});
    if (c.options.separator != 0) {
        const char s = c.options.separator;
        arguments.insert(arguments.end(), {"--separator", s == '\t' ? "tab" : s == ' ' ? "space" : std::string(1, s)});
    }
    if (!c.options.columns.empty()) arguments.insert(arguments.end(), {"--columns", c.options.columns});
    if (!c.options.skipColumns.empty()) arguments.insert(arguments.end(), {"--skip-columns", c.options.skipColumns});
    arguments.insert(arguments.end(), {"--missing", c.missing, "--ragged", c.trim ? "trim" : "refuse"});
    if (c.scaleOne) arguments.insert(arguments.end(), {"--scale", "one"});
    const std::string outputName = "/dev/fd/" + std::to_string(output.descriptor);
    arguments.insert(arguments.end(), {input.name, outputName});
    int status = -1;
    const std::string errors = captureErrors([&] { status = nq::data::runPack(arguments); });
    const std::vector<std::string> lines = linesOf(errors);
    for (const auto& line : lines) require(names(line, input.name), "pack said something without naming the table");
    const std::string bytes = output.contents();
    if (status != 0) {
        require(status == 1, "pack took its own valid arguments for a usage error");
        require(!lines.empty(), "pack failed silently");
        require(bytes.empty(), "pack failed but wrote something");
        return;
    }
    require(read, "pack accepted a table the reader refuses");
    require(bytes.size() >= 8, "pack wrote no header");
    std::uint32_t s, t;
    std::memcpy(&s, bytes.data(), 4);
    std::memcpy(&t, bytes.data() + 4, 4);
    require(bytes.size() == 8 + 4 * std::uint64_t{s} + 4 * std::uint64_t{s} * t, "the file's size is not its header's");
    // Every course's end: one past its last sample that is not missing.
    std::uint64_t length = table.byRows ? 0 : table.rows, shortest = UINT64_MAX;
    for (std::uint64_t k = 0; k < table.courses(); ++k) {
        const std::uint64_t stored = table.byRows ? table.storedLength(k) : table.rows;
        length = std::max(length, stored);
        std::uint64_t end = stored;
        while (end > 0 && std::isnan(table.sample(k, end - 1))) --end;
        shortest = std::min(shortest, end);
    }
    if (table.courses() == 0) shortest = length;
    require(t >= 2 && t == shortest, "pack chose a length other than the shortest course's");
    require(c.trim || t == length, "pack cut ragged courses without --ragged trim");
    std::vector<std::uint64_t> kept;
    for (std::uint64_t k = 0; k < table.courses(); ++k) {
        bool missing = false;
        for (std::uint64_t i = 0; i < t; ++i) missing = missing || std::isnan(table.sample(k, i));
        require(!missing || c.missing != "refuse", "pack accepted a missing value under --missing refuse");
        if (!missing || c.missing == "keep") kept.push_back(k);
    }
    require(s == kept.size(), "pack kept other courses than its rule keeps");
    const char* at = bytes.data() + 8;
    for (std::uint32_t j = 0; j < s; ++j, at += 4) {
        float scale;
        std::memcpy(&scale, at, 4);
        require(!c.scaleOne || scale == 1.0f, "a scale value other than one under --scale one");
    }
    for (const std::uint64_t k : kept) {
        for (std::uint64_t i = 0; i < t; ++i, at += 4) {
            float v;
            std::memcpy(&v, at, 4);
            const float want = table.sample(k, i);
            require(std::isnan(want) ? std::isnan(v) : bitsOf(v) == bitsOf(want), "pack wrote another value than was read");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Case c = decode(data, size);
    static MemoryFile input("table.csv");
    input.assign(c.table);
    TextTable table;
    bool ok = false;
    const std::string errors = captureErrors([&] { ok = nq::data::readTextTable(input.name, c.options, table); });
    const std::vector<std::string> lines = linesOf(errors);
    if (ok) {
        require(lines.empty(), "a table read with a message");
        checkShape(c, table);
        checkValuesReadBack(table);
        checkValuesAgainstTheLibrary(c, table);
        // The names alone, as show --names reads them, are the names of the whole read.
        std::vector<std::string> names;
        bool named = false;
        captureErrors([&] { named = nq::data::readTableNames(input.name, c.options, names); });
        require(named && names == table.names, "the names alone are not the names read with the table");
    } else {
        require(lines.size() == 1 && names(lines[0], input.name), "a refusal not in one line naming the table");
        require(table.rows == 0 && table.samples.size == 0 && table.samples.blocks.empty(), "a refused table leaves samples behind");
    }
    checkCommentChangesNothing(c, table, ok);
    checkPack(c, input, table, ok);
    return 0;
}

// The tool's own usage line is its main's; here a usage error is only its message.
int nq::data::usageError(const std::string& message) {
    std::fprintf(stderr, "usage: %s\n", message.c_str());
    return 2;
}
