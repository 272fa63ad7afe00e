#pragma once
// Naming the courses of a listing by the table they were packed from, as `show` and
// `show --multiscale` both do: --names TABLE with the table options pack was given (--rows,
// --header, --columns or --skip-columns).

#include <cstdint>
#include <string>
#include <vector>

#include "datatool/commands/commands.hpp"
#include "datatool/formats/text_table.hpp"

namespace nq::data {

struct NamesRequest {
    std::string table;  // empty: the courses are numbered
    TableOptions options;
};

// Fills `request` from the parsed arguments; the usage problem, or empty.
std::string namesRequest(const ParsedArguments& parsed, NamesRequest& request);

// The names of the s courses of `results` (empty when no table is given): the table's header
// names of the columns read, or with --rows the first cell of each row. False, reported, when
// the table cannot be read or names another number of courses.
bool readCourseNames(const NamesRequest& request, std::int32_t s, const std::string& results, std::vector<std::string>& names);

}  // namespace nq::data
