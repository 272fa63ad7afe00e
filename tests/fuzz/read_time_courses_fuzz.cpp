// The time-course reader on arbitrary bytes, both as a file of known size and as a pipe: a file
// it accepts must hold what its header promises, exactly as read; anything else is refused. Read
// a block of courses at a time, it must accept and refuse alike, in the same words, and give the
// same courses.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.hpp"
#include "io/time_course_file.hpp"

namespace {

std::FILE* streamOf(std::vector<std::uint8_t>& copy, std::size_t size) {
    std::FILE* file = fmemopen(copy.data(), size == 0 ? 1 : size, "rb");
    if (!file) std::abort();
    if (size == 0) std::fgetc(file);  // an empty stream
    return file;
}

// Reads the body in blocks of `blockBytes`, gathering the courses; the refusal's line, if any.
bool readInBlocks(std::FILE* file, std::optional<std::uint64_t> known, std::uint64_t blockBytes,
                  std::vector<float>& samples, nq::FileFailure& failure) {
    nq::TimeCourseInput input;
    nq::TimeCourseBlocks blocks;
    if (!nq::readTimeCourseHeader(file, "fuzz.tc", known, input, &failure) ||
        !nq::readTimeCourseScales(input, blocks, blockBytes, &failure)) {
        return false;
    }
    do {
        if (!nq::readNextCourses(input, blocks, &failure)) {
            if (blocks.samples || blocks.scales) std::abort();
            return false;
        }
        samples.insert(samples.end(), blocks.samples.get(),
                       blocks.samples.get() + static_cast<std::int64_t>(blocks.held) * blocks.t);
    } while (blocks.held > 0 && blocks.first + blocks.held < blocks.s);
    return true;
}

void check(const std::uint8_t* data, std::size_t size, bool sizeKnown) {
    std::vector<std::uint8_t> copy(data, data + size);
    copy.push_back(0);  // fmemopen wants a non-empty buffer
    std::FILE* file = streamOf(copy, size);
    nq::TimeCourseInput input;
    nq::TimeCourseSet set;
    nq::FileFailure failure;
    const auto known = sizeKnown ? std::optional<std::uint64_t>(size) : std::nullopt;
    const bool ok = nq::readTimeCourseHeader(file, "fuzz.tc", known, input, &failure) &&
                    nq::readTimeCourseBody(input, set, &failure);
    std::fclose(file);

    file = streamOf(copy, size);
    std::vector<float> inBlocks;
    nq::FileFailure blockFailure;
    const bool blocksOk = readInBlocks(file, known, 1 + size % 61, inBlocks, blockFailure);
    std::fclose(file);
    if (blocksOk != ok || blockFailure.text != failure.text) std::abort();
    if (!ok) {
        if (set.samples || set.scales) std::abort();  // a refused file leaves nothing behind
        return;
    }
    const std::uint64_t scaleBytes = 4 * static_cast<std::uint64_t>(set.s);
    const std::uint64_t sampleBytes = scaleBytes * static_cast<std::uint64_t>(set.t);
    if (set.s < 0 || set.t < 0 || 8 + scaleBytes + sampleBytes > size) std::abort();
    if (std::memcmp(set.scales.get(), data + 8, scaleBytes) != 0) std::abort();
    if (std::memcmp(set.samples.get(), data + 8 + scaleBytes, sampleBytes) != 0) std::abort();
    if (inBlocks.size() * 4 != sampleBytes ||
        (sampleBytes > 0 && std::memcmp(inBlocks.data(), set.samples.get(), sampleBytes) != 0)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(data, size, true);
    check(data, size, false);
    return 0;
}
