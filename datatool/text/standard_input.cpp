/*
 * Lets "-" stand for standard input when course files and result files are loaded. Named files go
 * through the ordinary loaders, while standard input goes to the stream readers together with its
 * size when that can be known. The two checks on the names compare whole lists of inputs and
 * outputs and read nothing.
 */
#include "datatool/text/standard_input.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "io/output_file.hpp"

namespace nq::data {
namespace {

// Standard input's size when it is a regular file (a redirection), from where it stands.
std::optional<std::uint64_t> standardInputSize() {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const off_t at = lseek(STDIN_FILENO, 0, SEEK_CUR);
    // A position beyond the end would give a negative difference, and a huge size once unsigned.
    if (at < 0 || at > status.st_size) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size - at);
}

}  // namespace

std::string standardInputTwice(const std::vector<std::string>& inputs) {
    if (std::count_if(inputs.begin(), inputs.end(), isStandardInput) < 2) return {};
    return "standard input (-) can be read only once in a run";
}

bool outputReplacesAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    std::vector<std::string> files = inputs;
    // The system's name for the file behind descriptor 0: a pipe or terminal is no output's file.
    std::replace_if(files.begin(), files.end(), isStandardInput, std::string("/dev/stdin"));
    return outputIsAnInput(outputs, files);
}

bool loadCourseFile(const std::string& name, TimeCourseSet& set, std::optional<std::uint64_t>* size) {
    if (!isStandardInput(name)) {
        TimeCourseInput input;
        if (!openTimeCourses(name, input)) return false;
        if (size) *size = input.size;
        return readTimeCourseBody(input, set);
    }
    TimeCourseInput input;
    const std::optional<std::uint64_t> known = standardInputSize();
    // The header comes first because it fills `input`, from which the body is then read on the
    // same stream.
    if (!readTimeCourseHeader(stdin, shownName(name), known, input)) return false;
    if (size) *size = known;
    return readTimeCourseBody(input, set);
}

bool loadResultFile(const std::string& name, ResultFile& file) {
    if (!isStandardInput(name)) return loadResults(name, file);
    return readResults(stdin, shownName(name), standardInputSize(), file);
}

}  // namespace nq::data
