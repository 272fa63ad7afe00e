#pragma once
// A file name "-" reads standard input, wherever nQuillet-data reads a file. The file is then
// named "standard input" in every message.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/result_file.hpp"
#include "io/time_course_file.hpp"

namespace nq::data {

inline bool isStandardInput(const std::string& name) { return name == "-"; }

// How messages name the file.
inline std::string shownName(const std::string& name) { return isStandardInput(name) ? "standard input" : name; }

// The usage problem when standard input is named more than once among a run's inputs (it can be
// read only once), or empty.
std::string standardInputTwice(const std::vector<std::string>& inputs);

// outputIsAnInput, with "-" among the inputs standing for the file standard input reads (a
// redirection from a file the run would replace); reported as that does.
bool outputReplacesAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// loadTimeCourses and loadResults, with "-" for standard input; `size`, when given, gets the
// input's size in bytes when it is known beforehand (a regular file).
bool loadCourseFile(const std::string& name, TimeCourseSet& set, std::optional<std::uint64_t>* size = nullptr);
bool loadResultFile(const std::string& name, ResultFile& file);

}  // namespace nq::data
