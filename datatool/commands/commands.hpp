#pragma once
// The subcommands of nQuillet-data. Each takes the arguments after its name and returns the exit
// status: 0 done, 1 a file could not be read, was malformed or could not be written, 2 a usage
// error (reported by the caller's usage line).

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nq {
struct ResultFile;
}

namespace nq::data {

using Arguments = std::vector<std::string>;

// A usage error: the message, then the caller prints where to find help. Returns 2.
int usageError(const std::string& message);

// The options and file names of one subcommand's arguments.
struct ParsedArguments {
    std::map<std::string, std::string, std::less<>> options;  // option -> value ("" for a flag)
    Arguments files;
    bool has(std::string_view option) const { return options.find(option) != options.end(); }
    std::string value(std::string_view option, std::string fallback) const {
        const auto found = options.find(option);
        return found == options.end() ? fallback : found->second;
    }
};

// Sorts `arguments` into options and file names: each of `flags` stands alone, each of `valued`
// takes the next argument as its value (the last of a repeated option wins), anything else that
// starts with '-' (but is not "-" alone) is unknown. Returns the usage problem, or empty.
std::string scanArguments(const Arguments& arguments, std::initializer_list<std::string_view> flags,
                          std::initializer_list<std::string_view> valued, ParsedArguments& parsed);

int runPack(const Arguments& arguments);
int runShow(const Arguments& arguments);
int runInfo(const Arguments& arguments);
int runPackNifti(const Arguments& arguments);
int runUnpackNifti(const Arguments& arguments);
int runSplit(const Arguments& arguments);
int runJoin(const Arguments& arguments);
int runCoarseGrain(const Arguments& arguments);
// show --multiscale, handed over by runShow.
int runShowMultiscale(const Arguments& arguments);

// One line on standard error about the courses of `results` whose sample entropy is not finite,
// and why (nothing when all are finite); `name` names the file.
void summariseUndefined(const std::string& name, const ResultFile& results);

// The tool's version, as --version prints it and the map sidecars record it.
extern const char kVersion[];

}  // namespace nq::data
