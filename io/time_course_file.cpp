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

enum class ReadOutcome { complete, shortRead, failed, outOfMemory };

// Reads `wantBytes` into a new block. With `sizeKnown` the block is obtained whole at once;
// otherwise it grows with the data. `gotBytes` tells how much arrived.
ReadOutcome readBlock(std::FILE* file, std::uint64_t wantBytes, bool sizeKnown, FloatBlock& block,
                      std::uint64_t& gotBytes) {
    gotBytes = 0;
    std::uint64_t capacity = sizeKnown ? wantBytes : std::min(wantBytes, kFirstGrowingBlockBytes);
    // malloc(0) may return null; a block always holds at least one float.
    block.reset(static_cast<float*>(std::malloc(std::max<std::uint64_t>(capacity, sizeof(float)))));
    if (!block) return ReadOutcome::outOfMemory;
    while (gotBytes < wantBytes) {
        if (gotBytes == capacity) {
            capacity = std::min(wantBytes, capacity * 2);
            auto* grown = static_cast<float*>(std::realloc(block.get(), capacity));
            if (!grown) return ReadOutcome::outOfMemory;
            static_cast<void>(block.release());
            block.reset(grown);
        }
        auto* bytes = reinterpret_cast<unsigned char*>(block.get());
        const std::size_t got = std::fread(bytes + gotBytes, 1, capacity - gotBytes, file);
        gotBytes += got;
        if (got == 0) break;
    }
    if (std::ferror(file)) return ReadOutcome::failed;
    if (gotBytes < wantBytes) return ReadOutcome::shortRead;
    floatsFromLittleEndian(block.get(), wantBytes / sizeof(float));
    return ReadOutcome::complete;
}

}  // namespace

std::uint64_t timeCourseFileBytes(std::int32_t s, std::int32_t t) {
    // 4 * s * (t + 1) stays below 2^64 for any two int32 counts, so this cannot wrap.
    return kHeaderBytes + 4 * static_cast<std::uint64_t>(s) * (static_cast<std::uint64_t>(t) + 1);
}

bool timeCourseCountsFit(std::uint64_t s, std::uint64_t t) {
    return s <= INT32_MAX && t <= INT32_MAX && fitsOneBlock(s, 4) && fitsOneBlock(s * t, 4);
}

bool openTimeCourses(const std::string& name, TimeCourseInput& input, FileFailure* failure) {
    input = TimeCourseInput{};
    errno = 0;
    OwnedFile file(std::fopen(name.c_str(), "rb"));
    if (!file) {
        reportSystemError(name, errno, failure);
        return false;
    }
    std::error_code ec;
    std::optional<std::uint64_t> size;
    if (std::filesystem::is_regular_file(name, ec)) {
        const std::uintmax_t bytes = std::filesystem::file_size(name, ec);
        if (!ec) size = bytes;
    }
    if (!readTimeCourseHeader(file.get(), name, size, input, failure)) return false;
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
    input.name = name;
    input.stream = stream;
    input.size = size;
    input.s = s;
    input.t = t;
    return true;
}

bool readTimeCourseBody(TimeCourseInput& input, TimeCourseSet& set, FileFailure* failure) {
    set = TimeCourseSet{};
    const std::int32_t s = input.s;
    const std::int32_t t = input.t;
    const std::uint64_t need = timeCourseFileBytes(s, t);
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

    std::uint64_t gotBytes = 0;
    const bool sizeKnown = input.size.has_value();
    ReadOutcome outcome = readBlock(input.stream, scaleBytes, sizeKnown, set.scales, gotBytes);
    std::uint64_t readBytes = kHeaderBytes + gotBytes;
    if (outcome == ReadOutcome::complete) {
        outcome = readBlock(input.stream, sampleBytes, sizeKnown, set.samples, gotBytes);
        readBytes += gotBytes;
    }
    switch (outcome) {
        case ReadOutcome::complete:
            break;
        case ReadOutcome::failed:
            reportSystemError(input.name, errno, failure);
            set = TimeCourseSet{};
            return false;
        case ReadOutcome::shortRead:
            reportFileProblem(input.name, shortTimeCourseFile(readBytes, need, s, t), failure);
            set = TimeCourseSet{};
            return false;
        case ReadOutcome::outOfMemory:
            reportFileProblem(input.name, noMemoryForCourses(s, t), failure);
            set = TimeCourseSet{};
            return false;
    }
    set.s = s;
    set.t = t;
    return true;
}

bool loadTimeCourses(const std::string& name, TimeCourseSet& set, FileFailure* failure) {
    set = TimeCourseSet{};
    TimeCourseInput input;
    return openTimeCourses(name, input, failure) && readTimeCourseBody(input, set, failure);
}

ProduceOutput timeCourseBytes(std::int32_t s, std::int32_t t, const float* scales, ProduceOutput putSamples) {
    return [s, t, scales, putSamples = std::move(putSamples)](OutputBytes& out) {
        return putLittleEndian32(out, static_cast<std::uint32_t>(s)) &&
               putLittleEndian32(out, static_cast<std::uint32_t>(t)) && putLittleEndianFloats(out, scales, s) &&
               putSamples(out);
    };
}

ProduceOutput timeCourseBytes(std::int32_t s, std::int32_t t, const float* scales, const float* samples) {
    return timeCourseBytes(s, t, scales, [s, t, samples](OutputBytes& out) {
        return putLittleEndianFloats(out, samples, static_cast<std::int64_t>(s) * t);
    });
}

bool writeTimeCourses(const std::string& name, std::int32_t s, std::int32_t t, const float* scales,
                      const float* samples, FileFailure* failure) {
    return writeOutput(name, timeCourseBytes(s, t, scales, samples), failure);
}

}  // namespace nq
