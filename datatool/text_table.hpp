#pragma once
// A text table of numbers: comma-, tab- or blank-separated cells, '#' comment lines, and an
// optional first row of names.

#include <string>
#include <vector>

namespace nq::data {

struct TextTable {
    std::vector<std::string> names;          // the header row, if the table has one
    std::vector<std::vector<float>> rows;    // every data row, all of the same length
};

// Reads `name` into `table`. A file that cannot be read, an empty or unparsable cell, or a row
// whose length differs from the first is reported in one line naming the file, line and column
// on standard error, and gives false.
bool readTextTable(const std::string& name, TextTable& table);

// Only the header row of a table (empty when the table has none); false, reported, on failure.
bool readTableNames(const std::string& name, std::vector<std::string>& names);

}  // namespace nq::data
