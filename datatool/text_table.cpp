#include "datatool/text_table.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "datatool/float_text.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

enum class Separator { comma, tab, blanks };

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}


std::vector<std::string> splitCells(const std::string& line, Separator separator) {
    std::vector<std::string> cells;
    if (separator == Separator::blanks) {
        std::size_t at = 0;
        while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
            const std::size_t end = line.find_first_of(" \t\r", at);
            cells.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end;
        }
        return cells;
    }
    // Separated cells; a cell in double quotes may hold the separator, and "" stands for ".
    const char mark = separator == Separator::comma ? ',' : '\t';
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"' && trimmed(cell).empty()) {
            quoted = true;
            cell.clear();
        } else if (c == mark) {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

bool isBlankOrComment(const std::string& line) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

bool fail(const std::string& name, std::size_t line, std::size_t column, const std::string& problem) {
    std::fprintf(stderr, "%s:%zu:%zu: %s\n", name.c_str(), line, column, problem.c_str());
    return false;
}

// Reads the table; with `namesOnly` it stops after the header row.
bool readTable(const std::string& name, TextTable& table, bool namesOnly) {
    table = TextTable{};
    std::ifstream in(name);
    if (!in) {
        reportSystemError(name, errno);
        return false;
    }
    std::string line;
    std::size_t lineNumber = 0;
    bool first = true;
    Separator separator = Separator::blanks;
    std::size_t width = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (isBlankOrComment(line)) continue;
        if (first) {
            separator = line.find(',') != std::string::npos    ? Separator::comma
                        : line.find('\t') != std::string::npos ? Separator::tab
                                                               : Separator::blanks;
        }
        const std::vector<std::string> cells = splitCells(line, separator);
        if (first) {
            first = false;
            width = cells.size();
            // A first row with any cell that is not a number names the columns.
            bool header = false;
            for (const auto& cell : cells) header = header || (!trimmed(cell).empty() && !parseFloatCell(cell));
            if (header) {
                for (const auto& cell : cells) table.names.push_back(trimmed(cell));
                if (namesOnly) return true;
                continue;
            }
            if (namesOnly) return true;
        }
        if (cells.size() != width) {
            return fail(name, lineNumber, std::min(cells.size(), width) + 1,
                        "row has " + std::to_string(cells.size()) + " cells, the first row " + std::to_string(width));
        }
        std::vector<float> row;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (trimmed(cells[c]).empty()) return fail(name, lineNumber, c + 1, "empty cell");
            const auto value = parseFloatCell(cells[c]);
            if (!value) {
                std::string problem = "'";
                problem.append(trimmed(cells[c])).append("' is not a number");
                return fail(name, lineNumber, c + 1, problem);
            }
            row.push_back(*value);
        }
        table.rows.push_back(std::move(row));
    }
    if (in.bad()) {
        reportSystemError(name, errno);
        return false;
    }
    if (!namesOnly && table.rows.empty()) return fail(name, lineNumber, 1, "no rows of numbers");
    return true;
}

}  // namespace

bool readTextTable(const std::string& name, TextTable& table) { return readTable(name, table, false); }

bool readTableNames(const std::string& name, std::vector<std::string>& names) {
    TextTable table;
    if (!readTable(name, table, true)) return false;
    names = std::move(table.names);
    return true;
}

}  // namespace nq::data
