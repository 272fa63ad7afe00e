// The time-course reader on arbitrary bytes, both as a file of known size and as a pipe: a file
// it accepts must hold what its header promises, exactly as read; anything else is refused.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_target.hpp"
#include "io/time_course_file.hpp"

namespace {

void check(const std::uint8_t* data, std::size_t size, bool sizeKnown) {
    std::vector<std::uint8_t> copy(data, data + size);
    copy.push_back(0);  // fmemopen wants a non-empty buffer
    std::FILE* file = fmemopen(copy.data(), size == 0 ? 1 : size, "rb");
    if (!file) std::abort();
    if (size == 0) std::fgetc(file);  // an empty stream
    nq::TimeCourseInput input;
    nq::TimeCourseSet set;
    const auto known = sizeKnown ? std::optional<std::uint64_t>(size) : std::nullopt;
    const bool ok = nq::readTimeCourseHeader(file, "fuzz.tc", known, input) && nq::readTimeCourseBody(input, set);
    std::fclose(file);
    if (!ok) {
        if (set.samples || set.scales) std::abort();  // a refused file leaves nothing behind
        return;
    }
    const std::uint64_t scaleBytes = 4 * static_cast<std::uint64_t>(set.s);
    const std::uint64_t sampleBytes = scaleBytes * static_cast<std::uint64_t>(set.t);
    if (set.s < 0 || set.t < 0 || 8 + scaleBytes + sampleBytes > size) std::abort();
    if (std::memcmp(set.scales.get(), data + 8, scaleBytes) != 0) std::abort();
    if (std::memcmp(set.samples.get(), data + 8 + scaleBytes, sampleBytes) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(data, size, true);
    check(data, size, false);
    return 0;
}
