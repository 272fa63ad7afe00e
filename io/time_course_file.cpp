/*
 * Moves time courses between files and memory, checking the header's claims against the known size
 * and the block limit before obtaining blocks for them. A TimeCourseInput carries the stream, its
 * size if known and both counts from the header step to the body step. The body is then taken
 * either whole, into a TimeCourseSet, or as scales first and then block after block through
 * TimeCourseBlocks. The stream is only read forwards, so these calls must come in file order. Both
 * ways share readBlock for the reading and readCompleted for the reports. Writing builds a
 * producer that puts the same layout and hands it to writeOutput.
 */
#include "io/time_course_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "io/block_limit.hpp"
#include "io/little_endian.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"

namespace nq {
namespace {

constexpr std::uint64_t kHeaderBytes = 8;
// Input of unknown size is read into a block that starts here and doubles as data arrives, so a
// short pipe claiming a huge header never obtains what it claims.
constexpr std::uint64_t kFirstGrowingBlockBytes = std::uint64_t{1} << 20;

// Kept apart because each is reported differently: failed takes its cause from errno, shortRead
// needs the number of bytes that arrived, and outOfMemory needs only the counts.
enum class ReadOutcome { complete, shortRead, failed, outOfMemory };

// Reads `wantBytes` into `block`, which holds `capacity` bytes (0 when there is none yet). A block
// too small is obtained anew: with `sizeKnown` whole at once, otherwise growing with the data.
// `gotBytes` tells how much arrived.
ReadOutcome readBlock(std::FILE* file, std::uint64_t wantBytes, bool sizeKnown, FloatBlock& block,
                      std::uint64_t& capacity, std::uint64_t& gotBytes) {
    gotBytes = 0;
    // With 2.5 MiB wanted from a pipe, the block is obtained at 1 MiB and then grows to 2 MiB and
    // 2.5 MiB, each time only after it has been filled. With a known size the first block already
    // holds everything, so the growing branch below is not entered.
    const std::uint64_t first = sizeKnown ? wantBytes : std::min(wantBytes, kFirstGrowingBlockBytes);
    if (!block || capacity < first) {
        capacity = 0;
        // malloc(0) may return null; a block always holds at least one float.
        block.reset(static_cast<float*>(std::malloc(std::max<std::uint64_t>(first, sizeof(float)))));
        if (!block) return ReadOutcome::outOfMemory;
        capacity = first;
    }
    while (gotBytes < wantBytes) {
        if (gotBytes == capacity) {
            // The capacity cannot be stuck at 0 here: the loop runs only when something is wanted,
            // and then the first block has at least one byte.
            const std::uint64_t grownCapacity = std::min(wantBytes, capacity * 2);
            auto* grown = static_cast<float*>(std::realloc(block.get(), grownCapacity));
            // A failed realloc leaves the old block valid and still owned by `block`, so nothing
            // leaks on this return.
            if (!grown) return ReadOutcome::outOfMemory;
            // After a successful realloc the old pointer is no longer valid. It must be released,
            // not reset, or it would be freed a second time.
            static_cast<void>(block.release());
            block.reset(grown);
            capacity = grownCapacity;
        }
        auto* bytes = reinterpret_cast<unsigned char*>(block.get());
        // Never past wantBytes: a block kept from a larger read holds more than is wanted now.
        const std::size_t got = std::fread(bytes + gotBytes, 1, std::min(capacity, wantBytes) - gotBytes, file);
        gotBytes += got;
        // fread gives 0 at the end of the input and on an error alike; the stream's error flag
        // tells them apart below. A smaller count than asked for just leads to another round.
        if (got == 0) break;
    }
    // Tested before the length, so that an I/O error is not reported as a file that is too short.
    if (std::ferror(file)) return ReadOutcome::failed;
    if (gotBytes < wantBytes) return ReadOutcome::shortRead;
    // Converted only once all bytes are there; after any other outcome the block's content is not
    // usable as floats.
    floatsFromLittleEndian(block.get(), wantBytes / sizeof(float));
    return ReadOutcome::complete;
}

// Reports a read that did not complete; true when it did.
bool readCompleted(ReadOutcome outcome, const TimeCourseInput& input, std::uint64_t readBytes, FileFailure* failure) {
    const std::int32_t s = input.s;
    const std::int32_t t = input.t;
    switch (outcome) {
        case ReadOutcome::complete:
            return true;
        case ReadOutcome::failed:
            reportSystemError(input.name, errno, failure);
            return false;
        case ReadOutcome::shortRead:
            reportFileProblem(input.name, shortTimeCourseFile(readBytes, timeCourseFileBytes(s, t), s, t), failure);
            return false;
        case ReadOutcome::outOfMemory:
            reportFileProblem(input.name, noMemoryForCourses(s, t), failure);
            return false;
    }
    return false;
}

// Refuses, before anything is obtained, a file shorter than its header promises and blocks beyond
// the block limit.
bool bodyCanBeRead(const TimeCourseInput& input, FileFailure* failure) {
    const std::int32_t s = input.s;
    const std::int32_t t = input.t;
    const std::uint64_t need = timeCourseFileBytes(s, t);
    // Tested before the block limit, so a small file with a huge header is reported as short, not
    // as a lack of memory. A larger size passes, since trailing bytes are allowed.
    if (input.size && *input.size < need) {
        reportFileProblem(input.name, shortTimeCourseFile(*input.size, need, s, t), failure);
        return false;
    }
    const std::uint64_t scaleBytes = 4 * static_cast<std::uint64_t>(s);
    const std::uint64_t sampleBytes = scaleBytes * static_cast<std::uint64_t>(t);
    if (!timeCourseCountsFit(s, t)) {
        reportFileProblem(input.name, noMemoryForCourses(s, t, std::max(scaleBytes, sampleBytes)), failure);
        return false;
    }
    return true;
}

}  // namespace

// For s = 2 and t = 3 this gives 8 + 4 * 2 * (3 + 1) = 40: the header, 2 scale values and 6
// samples.
std::uint64_t timeCourseFileBytes(std::int32_t s, std::int32_t t) {
    // 4 * s * (t + 1) stays below 2^64 for any two int32 counts, so this cannot wrap.
    return kHeaderBytes + 4 * static_cast<std::uint64_t>(s) * (static_cast<std::uint64_t>(t) + 1);
}

bool timeCourseCountsFit(std::uint64_t s, std::uint64_t t) {
    // The int32 tests come first so that s * t stays below 2^62 and cannot wrap. The scale values
    // need their own test: with t = 0 the product is 0 whatever s is.
    return s <= INT32_MAX && t <= INT32_MAX && fitsOneBlock(s, 4) && fitsOneBlock(s * t, 4);
}

bool openTimeCourses(const std::string& name, TimeCourseInput& input, FileFailure* failure) {
    input = TimeCourseInput{};
    // Cleared so that a value left by an earlier call is not reported as the cause.
    errno = 0;
    OwnedFile file(std::fopen(name.c_str(), "rb"));
    if (!file) {
        reportSystemError(name, errno, failure);
        return false;
    }
    std::error_code ec;
    std::optional<std::uint64_t> size;
    // Anything but a regular file, or one whose size cannot be told, leaves `size` absent and is
    // then read like a pipe.
    if (std::filesystem::is_regular_file(name, ec)) {
        const std::uintmax_t bytes = std::filesystem::file_size(name, ec);
        if (!ec) size = bytes;
    }
    if (!readTimeCourseHeader(file.get(), name, size, input, failure)) return false;
    // Only now, because readTimeCourseHeader resets `input` and would drop a stream stored
    // earlier.
    input.owned = std::move(file);
    return true;
}

bool readTimeCourseHeader(std::FILE* stream, const std::string& name, std::optional<std::uint64_t> size,
                          TimeCourseInput& input, FileFailure* failure) {
    input = TimeCourseInput{};
    unsigned char header[kHeaderBytes];
    errno = 0;
    const std::size_t headerGot = std::fread(header, 1, sizeof header, stream);
    if (std::ferror(stream)) {
        reportSystemError(name, errno, failure);
        return false;
    }
    if (headerGot < sizeof header) {
        reportFileProblem(name, truncatedHeader(headerGot, sizeof header), failure);
        return false;
    }
    // The bytes are taken as signed, so FF FF FF FF gives -1 and is refused below.
    const auto s = static_cast<std::int32_t>(loadLittleEndian32(header));
    const auto t = static_cast<std::int32_t>(loadLittleEndian32(header + 4));
    if (s < 0) {
        reportFileProblem(name, negativeCourseCount(s), failure);
        return false;
    }
    if (t < 0) {
        reportFileProblem(name, negativeCourseLength(t), failure);
        return false;
    }
    // Filled in only after every check, so a refused header leaves `input` empty.
    input.name = name;
    input.stream = stream;
    input.size = size;
    input.s = s;
    input.t = t;
    return true;
}

bool readTimeCourseBody(TimeCourseInput& input, TimeCourseSet& set, FileFailure* failure) {
    set = TimeCourseSet{};
    if (!bodyCanBeRead(input, failure)) return false;
    const std::int32_t s = input.s;
    const std::int32_t t = input.t;
    const std::uint64_t scaleBytes = 4 * static_cast<std::uint64_t>(s);
    const std::uint64_t sampleBytes = scaleBytes * static_cast<std::uint64_t>(t);

    std::uint64_t gotBytes = 0;
    std::uint64_t capacity = 0;
    const bool sizeKnown = input.size.has_value();
    ReadOutcome outcome = readBlock(input.stream, scaleBytes, sizeKnown, set.scales, capacity, gotBytes);
    std::uint64_t readBytes = kHeaderBytes + gotBytes;
    if (outcome == ReadOutcome::complete) {
        // From here on the capacity describes set.samples, which has no block yet.
        capacity = 0;
        outcome = readBlock(input.stream, sampleBytes, sizeKnown, set.samples, capacity, gotBytes);
        // Adds to the scales' bytes, so that a report of a short file gives the total that
        // arrived.
        readBytes += gotBytes;
    }
    if (!readCompleted(outcome, input, readBytes, failure)) {
        set = TimeCourseSet{};
        return false;
    }
    set.s = s;
    set.t = t;
    return true;
}

bool readTimeCourseScales(TimeCourseInput& input, TimeCourseBlocks& blocks, std::uint64_t blockBytes,
                          FileFailure* failure) {
    blocks = TimeCourseBlocks{};
    if (!bodyCanBeRead(input, failure)) return false;
    const std::int32_t s = input.s;
    const std::int32_t t = input.t;
    std::uint64_t gotBytes = 0;
    std::uint64_t capacity = 0;
    const ReadOutcome outcome =
        readBlock(input.stream, 4 * static_cast<std::uint64_t>(s), input.size.has_value(), blocks.scales, capacity, gotBytes);
    if (!readCompleted(outcome, input, kHeaderBytes + gotBytes, failure)) {
        blocks = TimeCourseBlocks{};
        return false;
    }
    const std::uint64_t courseBytes = 4 * static_cast<std::uint64_t>(t);
    // With t = 1000 and the default block size this gives 262144 / 4000 = 65 courses. Courses
    // without samples take no bytes, so all of them fit, and the division by zero is avoided.
    const std::uint64_t fit = courseBytes == 0 ? static_cast<std::uint64_t>(s) : blockBytes / courseBytes;
    blocks.s = s;
    blocks.t = t;
    blocks.perBlock = static_cast<std::int32_t>(std::clamp<std::uint64_t>(fit, 1, static_cast<std::uint64_t>(s)));
    if (s == 0) blocks.perBlock = 0;
    blocks.readBytes = kHeaderBytes + gotBytes;
    return true;
}

bool readNextCourses(TimeCourseInput& input, TimeCourseBlocks& blocks, FileFailure* failure) {
    // Steps past the courses held so far. For s = 150 and 65 per block, successive calls hold 65,
    // 65 and 20 courses, then none with `first` at 150; further calls stay there and want 0 bytes.
    blocks.first += blocks.held;
    blocks.held = std::min(blocks.perBlock, blocks.s - blocks.first);
    const std::uint64_t wantBytes =
        4 * static_cast<std::uint64_t>(blocks.held) * static_cast<std::uint64_t>(blocks.t);
    std::uint64_t gotBytes = 0;
    // The capacity is kept in `blocks` between calls, so later blocks reuse the memory of the
    // first instead of obtaining it again.
    const ReadOutcome outcome =
        readBlock(input.stream, wantBytes, input.size.has_value(), blocks.samples, blocks.capacity, gotBytes);
    blocks.readBytes += gotBytes;
    if (!readCompleted(outcome, input, blocks.readBytes, failure)) {
        blocks = TimeCourseBlocks{};
        return false;
    }
    return true;
}

bool loadTimeCourses(const std::string& name, TimeCourseSet& set, FileFailure* failure) {
    set = TimeCourseSet{};
    TimeCourseInput input;
    // The body is not tried after a refused header. The input is local, so the stream it owns
    // lasts just for this call.
    return openTimeCourses(name, input, failure) && readTimeCourseBody(input, set, failure);
}

// The producer keeps the `scales` pointer, not a copy, so the array must outlive every run of it.
// The first put that fails ends the run with false.
ProduceOutput timeCourseBytes(std::int32_t s, std::int32_t t, const float* scales, ProduceOutput putSamples) {
    return [s, t, scales, putSamples = std::move(putSamples)](OutputBytes& out) {
        return putLittleEndian32(out, static_cast<std::uint32_t>(s)) &&
               putLittleEndian32(out, static_cast<std::uint32_t>(t)) && putLittleEndianFloats(out, scales, s) &&
               putSamples(out);
    };
}

ProduceOutput timeCourseBytes(std::int32_t s, std::int32_t t, const float* scales, const float* samples) {
    return timeCourseBytes(s, t, scales, [s, t, samples](OutputBytes& out) {
        // Multiplied in 64 bits: 100000 courses of 50000 samples are 5000000000 values, more than
        // an int32 holds.
        return putLittleEndianFloats(out, samples, static_cast<std::int64_t>(s) * t);
    });
}

// The counts are written as given, so a caller that is unsure of them asks timeCourseCountsFit
// first, as the Python module does.
bool writeTimeCourses(const std::string& name, std::int32_t s, std::int32_t t, const float* scales,
                      const float* samples, FileFailure* failure) {
    return writeOutput(name, timeCourseBytes(s, t, scales, samples), failure);
}

}  // namespace nq
