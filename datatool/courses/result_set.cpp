/*
 * Loads result files one after another and compares each with those before it, stopping at the
 * first problem. On failure `files` still holds the ones accepted so far, so the return value must
 * be checked.
 */
#include "datatool/courses/result_set.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <utility>

#include "datatool/text/float_text.hpp"
#include "datatool/text/standard_input.hpp"
#include "io/data_report.hpp"
#include "io/report.hpp"

namespace nq::data {
namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Device and inode numbers together identify a file whatever path leads to it; stat follows
// symbolic links.
bool identityOf(const std::string& name, FileIdentity& identity) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

}  // namespace

bool loadAgreeingResults(const std::vector<std::string>& names, std::vector<ResultFile>& files) {
    files.clear();
    std::map<FileIdentity, std::size_t> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ResultFile file;
        if (!loadResultFile(names[i], file)) return false;
        FileIdentity identity;
        // Standard input is left out of the duplicate check, and so is a name that stat cannot
        // resolve.
        if (!isStandardInput(names[i]) && identityOf(names[i], identity)) {
            // emplace keeps the earlier entry on a repeat, so `at` leads to the name first used
            // for this file.
            const auto [at, isNew] = seen.emplace(identity, i);
            if (!isNew) {
                reportFileProblem(names[i], givenTwice(names[at->second]));
                return false;
            }
        }
        if (!files.empty() && file.m != files.front().m) {
            reportFileProblem(names[i], otherDimension(file.m, names.front(), files.front().m));
            return false;
        }
        // Bits are compared instead of values: equal NaN patterns agree, while 0 and -0 differ.
        if (!files.empty() && std::bit_cast<std::uint32_t>(file.r) != std::bit_cast<std::uint32_t>(files.front().r)) {
            reportFileProblem(names[i], otherTolerance(formatFloat(file.r), names.front(), formatFloat(files.front().r)));
            return false;
        }
        files.push_back(std::move(file));
    }
    return true;
}

}  // namespace nq::data
