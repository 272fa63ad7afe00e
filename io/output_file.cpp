#include "io/output_file.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "io/little_endian.hpp"
#include "io/report.hpp"

namespace nq {
namespace {

// Writes the whole file to an open stream and closes it; returns 0 or the errno of the failure.
int writeAndClose(std::FILE* file, const std::function<bool(std::FILE*)>& write) {
    errno = 0;
    const bool ok = write(file) && std::fflush(file) == 0;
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

bool writeLittleEndian32(std::FILE* file, std::uint32_t value) {
    unsigned char bytes[4];
    storeLittleEndian32(value, bytes);
    return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes;
}

bool writeLittleEndianFloats(std::FILE* file, const float* values, std::int64_t count) {
    unsigned char chunk[4096];
    constexpr std::int64_t kPerChunk = sizeof chunk / 4;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t now = std::min(kPerChunk, count - done);
        for (std::int64_t i = 0; i < now; ++i) {
            storeLittleEndian32(std::bit_cast<std::uint32_t>(values[done + i]), chunk + 4 * i);
        }
        const auto bytes = static_cast<std::size_t>(now) * 4;
        if (std::fwrite(chunk, 1, bytes, file) != bytes) return false;
        done += now;
    }
    return true;
}

bool writeWholeFile(const std::string& name, const std::function<bool(std::FILE*)>& write, FileFailure* failure) {
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        // A device, a pipe or a directory: there is nothing to rename into, so write (or fail) directly.
        errno = 0;
        std::FILE* file = std::fopen(name.c_str(), "wb");
        const int error = file ? writeAndClose(file, write) : errno;
        if (error != 0) reportSystemError(name, error, failure);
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
        reportSystemError(name, error, failure);
        return false;
    }
    error = writeAndClose(file, write);
    if (error == 0) {
        errno = 0;
        if (std::rename(temporary.c_str(), target.c_str()) != 0) error = errno != 0 ? errno : EIO;
    }
    if (error != 0) {
        std::remove(temporary.c_str());
        reportSystemError(name, error, failure);
        return false;
    }
    return true;
}

}  // namespace nq
