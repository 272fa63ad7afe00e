/*
 * Parses column LISTs and resolves them to ranges of table columns. parseList sorts each item into
 * a number, a range or a name without judging it; columnListProblem judges the items without a
 * table, and selectColumns checks them against the header and width. A LIST should pass
 * columnListProblem before it reaches selectColumns, which has no check of its own for empty
 * items. Items count from 1 with an inclusive end, while ColumnRange counts from 0 with an
 * exclusive one.
 */
#include "datatool/formats/column_lists.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "io/data_report.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

// One item of a column LIST: a column number, a range of them, or a header name.
struct ListItem {
    // Filled when the item is a name; first and last then stay 0. An empty name together with
    // first 0 marks an empty item.
    std::string name;
    std::uint64_t first = 0;  // 1-based
    std::uint64_t last = 0;
};

std::optional<std::uint64_t> columnNumber(std::string_view text) {
    // Twelve digits fit 64 bits easily, so strtoull cannot overflow. Zero is refused below because
    // columns count from 1.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::uint64_t n = std::strtoull(std::string(text).c_str(), nullptr, 10);
    if (n == 0) return std::nullopt;
    return n;
}

// Whatever is neither a number nor N-M becomes a name, so a header such as "left-hand" works
// despite its dash. Malformed numbers such as "0" or "2-" also end up as names, for
// columnListProblem to refuse.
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
            // The order is not checked here: "5-2" gives first 5 and last 2, which the callers
            // that need an ascending range test for.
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

}  // namespace

bool listsMentionNames(const std::string& columns, const std::string& skipColumns) {
    for (const std::string* list : {&columns, &skipColumns}) {
        if (list->empty()) continue;
        for (const auto& item : parseList(*list)) {
            if (!item.name.empty()) return true;
        }
    }
    return false;
}

// Sorted, merged ranges of 0-based columns.
std::vector<ColumnRange> merged(std::vector<ColumnRange> ranges) {
    // Once sorted by start, a range can only meet the last one written. Touching ranges join as
    // well: [0,2) and [2,5) give [0,5). The max keeps the longer end when one range lies inside
    // another, as [2,4) does in [0,9).
    std::sort(ranges.begin(), ranges.end(), [](const ColumnRange& a, const ColumnRange& b) { return a.first < b.first; });
    std::vector<ColumnRange> out;
    for (const auto& r : ranges) {
        if (!out.empty() && r.first <= out.back().end) {
            out.back().end = std::max(out.back().end, r.end);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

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
        // Digits and dashes alone that did not parse, such as "0" or "3-", are taken for a
        // mistyped number and not looked up as a header name.
        if (!item.name.empty() && item.name.find_first_not_of("0123456789-") == std::string::npos) {
            return "'" + item.name + "' is no column number or range (N or N-M, counted from 1)";
        }
    }
    return {};
}

bool selectColumns(const std::string& name, const std::string& columns, const std::string& skipColumns,
               const std::vector<std::string>& allNames, std::uint64_t width, std::vector<ColumnRange>& read) {
    // A skip list takes precedence if both are given. With neither, `list` is empty and the whole
    // width is selected.
    const bool skip = !skipColumns.empty();
    const std::string option = skip ? "--skip-columns" : "--columns";
    const std::string& list = skip ? skipColumns : columns;
    std::vector<ColumnRange> listed;
    if (list.empty()) {
        listed.push_back({0, width});
    } else {
        for (const auto& item : parseList(list)) {
            if (!item.name.empty()) {
                const auto found = std::find(allNames.begin(), allNames.end(), item.name);
                if (found == allNames.end()) {
                    reportFileProblem(name, columnNameNotFound(option, item.name, !allNames.empty()));
                    return false;
                }
                const auto c = static_cast<std::uint64_t>(found - allNames.begin());
                // Which of the columns of one name was meant cannot be told.
                if (const auto again = std::find(found + 1, allNames.end(), item.name); again != allNames.end()) {
                    // Both positions are reported counted from 1, as the user would write them in
                    // a LIST.
                    reportFileProblem(name, sharedColumnName(option, item.name, c + 1,
                                                             static_cast<std::uint64_t>(again - allNames.begin()) + 1));
                    return false;
                }
                listed.push_back({c, c + 1});
            } else if (item.last < item.first || item.last > width) {
                std::string which = std::to_string(item.first);
                if (item.last != item.first) which.append("-").append(std::to_string(item.last));
                reportFileProblem(name, noSuchColumn(option, which, width));
                return false;
            } else {
                // From 1-based inclusive to 0-based half-open: 2-5 becomes [1,5).
                listed.push_back({item.first - 1, item.last});
            }
        }
    }
    // The gap search below needs ascending ranges without overlap. `read` is first changed after
    // this, so a failed call leaves it as it was.
    listed = merged(listed);
    read.clear();
    if (!skip) {
        read = listed;
    } else {
        // Collects the gaps between the skipped ranges. With width 10, skipping [1,3) and [5,6)
        // reads [0,1), [3,5) and [6,10). Skipping every column leaves `read` empty and still
        // returns true.
        std::uint64_t from = 0;
        for (const auto& r : listed) {
            if (r.first > from) read.push_back({from, r.first});
            from = r.end;
        }
        if (from < width) read.push_back({from, width});
    }
    return true;
}

}  // namespace nq::data
