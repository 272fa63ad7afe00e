#pragma once
// The one way both tools write a file: result files, time-course files, maps. A name resolves as
// the shell's `>` resolves it (links followed); a standard stream ("-", /dev/stdout, /dev/fd/N)
// is written through the descriptor the process holds, so `>>` appends; a device, FIFO or socket
// is written directly; a regular file is replaced whole or not at all through a temporary file
// beside it, keeping the old file's permission bits (and owner and group where allowed).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/report.hpp"

namespace nq {

// Where a producer puts the bytes of one output. Its writes are buffered and checked; the first
// failure is kept and every later put then does nothing.
struct OutputBytes {
    int descriptor = -1;
    int error = 0;               // errno of the first failed write, 0 while all went well
    std::uint64_t written = 0;   // bytes handed to the system so far
    std::vector<unsigned char> buffer;
};

// Each gives false once a write has failed.
bool putBytes(OutputBytes& out, const void* bytes, std::size_t count);
bool putLittleEndian32(OutputBytes& out, std::uint32_t value);
bool putLittleEndianFloats(OutputBytes& out, const float* values, std::int64_t count);

// Puts every byte of one output and returns true, or false when a put failed (the module then
// reports the cause) or the producer failed on its own (it has then reported it). A producer may
// be run a second time, from the start, and must then put the same bytes: when a rename cannot
// replace the file (a folder the user may not write, a mounted file) the content is written into
// the existing file in place.
using ProduceOutput = std::function<bool(OutputBytes&)>;

struct PlannedOutput {
    std::string name;
    ProduceOutput produce;
};

// Writes the output; any failure is reported in one line naming `name` and the cause (on standard
// error, or into `failure` when given), and gives false. An existing file the user may not write
// is refused untouched.
bool writeOutput(const std::string& name, const ProduceOutput& produce, FileFailure* failure = nullptr);

// Writes several outputs, all or none where the files allow it: every regular file is written to
// its temporary file first, and only when all are complete are they renamed into place.
bool writeOutputs(const std::vector<PlannedOutput>& outputs, FileFailure* failure = nullptr);

// True, after one line on standard error naming both, when an output is the same file (device
// and inode, after following links) as one of the inputs: a run must then stop before any work.
// Names that do not exist yet, and standard streams, are never the same as an input.
bool outputIsAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

}  // namespace nq
