#pragma once
// The whole runs whose result files the repository keeps (tests/fixtures/whole-runs.txt), for
// the program that makes those files and the tests that compare runs with them.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace nq::test {

struct WholeRun {
    std::string input;                 // relative to the repository
    std::vector<std::string> options;  // nQuillet options besides -i and -o
    std::string result;                // file name in tests/fixtures
};

// The runs listed in the file; empty when it cannot be read.
inline std::vector<WholeRun> readWholeRuns(const std::string& listName) {
    std::vector<WholeRun> runs;
    std::ifstream list(listName);
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto bar = line.find('|');
        const auto lastBar = line.rfind('|');
        WholeRun run{line.substr(0, bar), {}, line.substr(lastBar + 1)};
        std::istringstream options(line.substr(bar + 1, lastBar - bar - 1));
        for (std::string option; options >> option;) run.options.push_back(option);
        runs.push_back(run);
    }
    return runs;
}

// The arguments of a run of `run` from `input` to `output`, as a command line gives them.
inline std::vector<std::string> wholeRunArguments(const WholeRun& run, const std::string& input,
                                                  const std::string& output) {
    std::vector<std::string> arguments = {"nQuillet", "-i", input, "-o", output};
    arguments.insert(arguments.end(), run.options.begin(), run.options.end());
    return arguments;
}

}  // namespace nq::test
