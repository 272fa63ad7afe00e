/*
 * Writes entropy results as a 12-byte header and two float arrays, and reads them back. Loading
 * opens the file, looks up its size and hands both to readResults, which also serves streams of
 * unknown size. There the header's course count fixes the expected size, and the result arrays are
 * obtained only once the actual size agrees with it. A failed read reports one problem and leaves
 * the ResultFile empty.
 */
#include "io/result_file.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "io/block_limit.hpp"
#include "io/little_endian.hpp"
#include "io/output_file.hpp"
#include "io/report.hpp"

namespace nq {

// Both arrays are obtained or neither is. At least one element is asked for, so s = 0 still gives
// non-null pointers, and the elements start at zero.
bool obtainEntropyResults(std::int32_t s, EntropyResults& results) {
    results = EntropyResults{};
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(s, 1));
    if (!fitsOneBlock(size, sizeof(float))) return false;
    results.approximateEntropy.reset(new (std::nothrow) float[size]());
    results.sampleEntropy.reset(new (std::nothrow) float[size]());
    if (!results.approximateEntropy || !results.sampleEntropy) {
        results = EntropyResults{};
        return false;
    }
    return true;
}

// The order of the puts is the file's layout, which readResults relies on; && stops at the first
// one that fails.
bool writeResults(const std::string& name, std::int32_t s, std::int32_t m, float r, const EntropyResults& results) {
    return writeOutput(name, [&](OutputBytes& out) {
        return putLittleEndian32(out, static_cast<std::uint32_t>(s)) &&
               putLittleEndian32(out, static_cast<std::uint32_t>(m)) &&
               putLittleEndian32(out, std::bit_cast<std::uint32_t>(r)) &&
               putLittleEndianFloats(out, results.sampleEntropy.get(), s) &&
               putLittleEndianFloats(out, results.approximateEntropy.get(), s);
    });
}

bool loadResults(const std::string& name, ResultFile& file, FileFailure* failure) {
    file = ResultFile{};
    errno = 0;
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (!in) {
        reportSystemError(name, errno, failure);
        return false;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(name, ec);
    // When file_size gives an error, the size goes on as absent and readResults counts the bytes
    // itself.
    const bool ok = readResults(in, name, ec ? std::nullopt : std::optional<std::uint64_t>(size), file, failure);
    std::fclose(in);
    return ok;
}

bool readResults(std::FILE* in, const std::string& name, std::optional<std::uint64_t> size, ResultFile& file,
                 FileFailure* failure) {
    file = ResultFile{};
    // Cleared so that a read error is not reported with a number left by an earlier call.
    errno = 0;
    unsigned char header[12];
    const std::size_t got = std::fread(header, 1, sizeof header, in);
    bool ok = !std::ferror(in);
    if (!ok) {
        reportSystemError(name, errno, failure);
    } else if (got < sizeof header) {
        reportFileProblem(name, truncatedHeader(got, sizeof header), failure);
        ok = false;
    }
    std::vector<unsigned char> body;
    if (ok) {
        file.s = static_cast<std::int32_t>(loadLittleEndian32(header));
        file.m = static_cast<std::int32_t>(loadLittleEndian32(header + 4));
        file.r = std::bit_cast<float>(loadLittleEndian32(header + 8));
        // Worked out in 64 bits, since 8 * s can pass 32: s = 3 gives 36, the largest s gives
        // 17179869188. A negative s counts as 0 here and is refused next.
        const std::uint64_t want = 12 + 8 * static_cast<std::uint64_t>(std::max(file.s, 0));
        if (file.s < 0) {
            reportFileProblem(name, negativeCourseCount(file.s), failure);
            ok = false;
        } else if (size && *size != want) {
            reportFileProblem(name, wrongResultFileSize(*size, file.s, want), failure);
            ok = false;
        } else if (!size) {
            // A pipe: its size is known only at its end, so the results are taken as they come
            // (never more memory than they fill) and the size is judged then.
            unsigned char chunk[65536];
            // Starts at 12 for the header already read. With s = 1, want is 20: if 100 more bytes
            // come, 8 are kept and holds ends at 112, the size the message gives.
            std::uint64_t holds = 12;
            std::size_t n = 0;
            while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
                // Only the bytes the header calls for are kept; the count goes on.
                if (holds < want) body.insert(body.end(), chunk, chunk + std::min<std::uint64_t>(n, want - holds));
                holds += n;
            }
            if (std::ferror(in)) {
                reportSystemError(name, errno, failure);
                ok = false;
            } else if (holds != want) {
                reportFileProblem(name, wrongResultFileSize(holds, file.s, want), failure);
                ok = false;
            }
        }
        if (ok && !obtainEntropyResults(file.s, file.results)) {
            reportFileProblem(name, noMemoryForResults(file.s), failure);
            ok = false;
        }
    }
    if (ok) {
        const auto s = static_cast<std::size_t>(file.s);
        // Without a known size, body now holds exactly 8 * s bytes, as holds equals want, so both
        // copies stay inside it.
        if (!size) {
            std::memcpy(file.results.sampleEntropy.get(), body.data(), 4 * s);
            std::memcpy(file.results.approximateEntropy.get(), body.data() + 4 * s, 4 * s);
        } else {
            // The file can still end early here if it shrank after its size was taken.
            ok = std::fread(file.results.sampleEntropy.get(), 4, s, in) == s &&
                 std::fread(file.results.approximateEntropy.get(), 4, s, in) == s;
            if (!ok) reportFileProblem(name, resultsEndEarly(), failure);
        }
        // Reached after a short read too: the unfilled elements are still zero, and the arrays are
        // dropped just below.
        floatsFromLittleEndian(file.results.sampleEntropy.get(), s);
        floatsFromLittleEndian(file.results.approximateEntropy.get(), s);
    }
    if (!ok) file = ResultFile{};
    return ok;
}

}  // namespace nq
