#pragma once
// Several result files of one measurement, as `join` and the multiscale listing read them.

#include <string>
#include <vector>

#include "io/result_file.hpp"

namespace nq::data {

// Loads the named result files in order into `files`. A file that cannot be read, a file named
// twice (also under another path or through a link) and a file whose m or r differs from the
// first one's are each reported in one line naming the file, and give false.
bool loadAgreeingResults(const std::vector<std::string>& names, std::vector<ResultFile>& files);

}  // namespace nq::data
