#pragma once
// The parts list that `split` writes beside its parts (PREFIX.parts.json) and `join` checks
// results against: a small JSON object naming the source file and each part in order with its
// number of courses.
//
//   {
//     "source": "courses.tc",
//     "courses": 5,
//     "samples_per_course": 600,
//     "parts": [
//       {"file": "courses-0001.tc", "courses": 3},
//       {"file": "courses-0002.tc", "courses": 2}
//     ]
//   }
//
// Part file names are relative to the list's folder, so the folder can move as a whole.

#include <cstdint>
#include <string>
#include <vector>

#include "io/report.hpp"

namespace nq::data {

struct Part {
    std::string file;      // base name of the part's time-course file
    std::int32_t courses;  // how many courses it holds
};

struct PartsList {
    std::string source;  // base name of the file that was split
    std::int32_t courses = 0;
    std::int32_t samplesPerCourse = 0;
    std::vector<Part> parts;
};

// The list as text (UTF-8 JSON; names with quotes, backslashes and control characters escaped,
// and a name that is not UTF-8 also as its bytes, in "file_bytes" or "source_bytes").
std::string partsListText(const PartsList& list);

// The name of part `number` (from 1) of `count`: PREFIX-0001.tc, with at least four digits so
// that the parts sort by name in their order, more when the count needs them.
std::string partFileName(const std::string& prefix, std::size_t number, std::size_t count);

// Whether a result file's name is that of the part: its base name starts with the part's name
// without ".tc" and goes on with anything but a digit ("courses-0003.res" for "courses-0003.tc").
bool namedForPart(const std::string& result, const Part& part);

// Whether `file` (a base name) is one that a split with `prefix` names its parts by:
// PREFIX-0001.tc, with four or more digits.
bool isPartName(const std::string& file, const std::string& prefix);

// The parts list that would sit beside a part's result file: "parts/x-0003.res" gives
// "parts/x.parts.json"; empty when the name carries no part number.
std::string partsListBeside(const std::string& result);

// Writes the list whole or not at all; false, reported, on failure.
bool writePartsList(const std::string& name, const PartsList& list);

// Reads a parts list. Text that is not JSON, or JSON without the fields above (a "parts" array
// of objects each with a string "file" and a count "courses"), is reported in one line naming
// the file and gives false. Other fields are ignored.
bool readPartsList(const std::string& name, PartsList& list, FileFailure* failure = nullptr);

// The same from text, with `problem` saying what is wrong.
bool parsePartsList(const std::string& text, PartsList& list, std::string& problem);

}  // namespace nq::data
