// The argument scan on arbitrary argument lists (the input split at NUL bytes): it ends in one of
// its outcomes, and what it reports agrees with the settings it filled.

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "fuzz_target.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> words(1, "nQuillet");
    std::string word;
    for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 0) words.push_back(word);
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());

    nq::RunSettings settings;
    const nq::ScanOutcome outcome = nq::scanArguments(static_cast<int>(argv.size()), argv.data(), settings);
    using Kind = nq::ScanOutcome::Kind;
    switch (outcome.kind) {
        case Kind::run:
            if (settings.inputName.empty()) std::abort();
            break;
        case Kind::notEnoughParameters:
            if (argv.size() != 1) std::abort();
            break;
        case Kind::unrecognizedOption:
            if (outcome.argument.empty() || outcome.argument[0] != '-') std::abort();
            break;
        case Kind::help:
        case Kind::noDataFile:
            break;
    }
    return 0;
}
