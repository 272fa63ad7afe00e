#include "io/result_file.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>

#include "io/little_endian.hpp"
#include "io/report.hpp"

namespace nq {
namespace {

bool writeBytes(std::FILE* file, const unsigned char* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, file) == count;
}

bool writeFloats(std::FILE* file, const float* values, std::int32_t count) {
    unsigned char chunk[4096];
    constexpr std::int32_t kPerChunk = sizeof chunk / 4;
    for (std::int32_t done = 0; done < count;) {
        const std::int32_t now = std::min(kPerChunk, count - done);
        for (std::int32_t i = 0; i < now; ++i) {
            storeLittleEndian32(std::bit_cast<std::uint32_t>(values[done + i]), chunk + 4 * i);
        }
        if (!writeBytes(file, chunk, static_cast<std::size_t>(now) * 4)) return false;
        done += now;
    }
    return true;
}

// Writes the whole file to an open stream and closes it; returns 0 or the errno of the failure.
int writeAndClose(std::FILE* file, std::int32_t s, std::int32_t m, float r, const EntropyResults& results) {
    unsigned char header[12];
    storeLittleEndian32(static_cast<std::uint32_t>(s), header);
    storeLittleEndian32(static_cast<std::uint32_t>(m), header + 4);
    storeLittleEndian32(std::bit_cast<std::uint32_t>(r), header + 8);
    errno = 0;
    bool ok = writeBytes(file, header, sizeof header) && writeFloats(file, results.sampleEntropy.get(), s) &&
              writeFloats(file, results.approximateEntropy.get(), s) && std::fflush(file) == 0;
    int error = ok ? 0 : (errno != 0 ? errno : EIO);
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error;
}

// The path that a rename must replace: the file itself, or what a symbolic link points at, so
// that writing through a link updates its target and keeps the link.
std::filesystem::path finalPath(const std::string& name) {
    std::error_code ec;
    if (std::filesystem::is_symlink(name, ec)) {
        auto target = std::filesystem::canonical(name, ec);
        if (!ec) return target;
    }
    return name;
}

}  // namespace

bool obtainEntropyResults(std::int32_t s, EntropyResults& results) {
    results = EntropyResults{};
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(s, 1));
    if (static_cast<std::uint64_t>(size) * sizeof(float) > UINT32_MAX) return false;
    results.approximateEntropy.reset(new (std::nothrow) float[size]());
    results.sampleEntropy.reset(new (std::nothrow) float[size]());
    if (!results.approximateEntropy || !results.sampleEntropy) {
        results = EntropyResults{};
        return false;
    }
    return true;
}

bool writeResults(const std::string& name, std::int32_t s, std::int32_t m, float r, const EntropyResults& results) {
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A device, a pipe or a directory: there is nothing to rename into, so write (or fail) directly.
        errno = 0;
        std::FILE* file = std::fopen(name.c_str(), "wb");
        const int error = file ? writeAndClose(file, s, m, r, results) : errno;
        if (error != 0) reportSystemError(name, error);
        return error == 0;
    }

    const std::filesystem::path target = finalPath(name);
    std::string temporary;
    std::FILE* file = nullptr;
    int error = 0;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temporary = target.string() + ".part" + std::to_string(attempt);
        errno = 0;
        file = std::fopen(temporary.c_str(), "wbx");  // exclusive: never reuse a file that is there
        error = errno;
        if (!file && error != EEXIST) break;
    }
    if (!file) {
        reportSystemError(name, error);
        return false;
    }
    error = writeAndClose(file, s, m, r, results);
    if (error == 0) {
        errno = 0;
        if (std::rename(temporary.c_str(), target.c_str()) != 0) error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        std::remove(temporary.c_str());
        reportSystemError(name, error);
        return false;
    }
    return true;
}

}  // namespace nq
