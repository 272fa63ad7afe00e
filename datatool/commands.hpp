#pragma once
// The subcommands of nQuillet-data. Each takes the arguments after its name and returns the exit
// status: 0 done, 1 a file could not be read, was malformed or could not be written, 2 a usage
// error (reported by the caller's usage line).

#include <string>
#include <vector>

namespace nq::data {

using Arguments = std::vector<std::string>;

// A usage error: the message, then the caller prints where to find help. Returns 2.
int usageError(const std::string& message);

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

}  // namespace nq::data
