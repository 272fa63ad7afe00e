#pragma once
// Column LISTs, as --columns and --skip-columns take them: column numbers counted from 1, ranges
// of them (2-5) and header names, separated by commas; and the table columns a LIST selects.

#include <cstdint>
#include <string>
#include <vector>

namespace nq::data {

// Table columns [first, end), 0-based.
struct ColumnRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Checks a LIST of --columns/--skip-columns for usage errors; the problem, or empty.
std::string columnListProblem(const std::string& list);

// Whether either LIST names a column by its header name.
bool listsMentionNames(const std::string& columns, const std::string& skipColumns);

// The table columns read under `columns` (or, when given, all but `skipColumns`), ascending and
// merged, resolved against the header's `allNames` (empty without a header) and the table's
// `width`. A name not in the header, a name two columns share and a number beyond the width are
// reported in one line naming the table `name`, and give false.
bool selectColumns(const std::string& name, const std::string& columns, const std::string& skipColumns,
                   const std::vector<std::string>& allNames, std::uint64_t width, std::vector<ColumnRange>& read);

}  // namespace nq::data
