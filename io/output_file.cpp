#include "io/output_file.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "io/little_endian.hpp"
#include "io/output_target.hpp"
#include "io/report.hpp"
#include "io/temporary_file.hpp"

namespace nq {
namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 16;
// A producer that failed on its own and has reported it.
constexpr int kProducerFailed = -1;

// Writes every byte, waiting where the descriptor is non-blocking; 0 or the errno.
int writeAll(int descriptor, const unsigned char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t done = write(descriptor, bytes, count);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{descriptor, POLLOUT, 0};
                poll(&ready, 1, -1);
                continue;
            }
            return errno;
        }
        if (done == 0) return EIO;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return 0;
}

bool flushBytes(OutputBytes& out) {
    if (out.error != 0) return false;
    out.error = writeAll(out.descriptor, out.buffer.data(), out.buffer.size());
    if (out.error != 0) return false;
    out.written += out.buffer.size();
    out.buffer.clear();
    return true;
}

// Runs the producer into an open descriptor, every byte written; 0, an errno, or kProducerFailed.
// `written` tells how many bytes reached the descriptor.
int produceInto(int descriptor, const ProduceOutput& produce, std::uint64_t& written) {
    OutputBytes out;
    out.descriptor = descriptor;
    out.buffer.reserve(kBufferBytes);
    const bool produced = produce(out);
    const bool flushed = flushBytes(out);
    written = out.written;
    if (out.error != 0) return out.error;
    if (!produced) return kProducerFailed;
    return flushed ? 0 : EIO;
}

// A socket is connected to, as a stream and failing that as datagrams; anything else is opened.
int openDirectly(const OutputTarget& target) {
    if (!S_ISSOCK(target.status.st_mode)) {
        return open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (target.path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    target.path.copy(address.sun_path, target.path.size());
    for (int type : {SOCK_STREAM, SOCK_DGRAM}) {
        const int socketDescriptor = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (socketDescriptor < 0) return -1;
        if (connect(socketDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return socketDescriptor;
        }
        const int error = errno;
        close(socketDescriptor);
        errno = error;
        if (error != EPROTOTYPE) return -1;
    }
    return -1;
}

// Where a rename cannot replace the file, the whole content is written over the old one: from
// the start, then cut to its length, then synced. Not atomic.
int writeInPlace(const std::string& path, const ProduceOutput& produce) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    std::uint64_t written = 0;
    int error = produceInto(descriptor, produce, written);
    if (error == 0 && ftruncate(descriptor, static_cast<off_t>(written)) != 0) error = errno;
    if (error == 0 && fsync(descriptor) != 0) error = errno;
    if (close(descriptor) != 0 && error == 0) error = errno;
    return error;
}

struct PendingOutput {
    const PlannedOutput* plan = nullptr;
    OutputTarget target;
    TemporaryFile temporary;
    bool inPlace = false;
};

// Resolves the name and, for a regular file or a new name, makes the temporary file beside it.
int prepare(PendingOutput& pending) {
    int error = resolveOutputTarget(pending.plan->name, pending.target);
    if (error != 0) return error;
    const OutputTarget& target = pending.target;
    switch (target.kind) {
        case OutputTarget::Kind::stream:
        case OutputTarget::Kind::other:
            return 0;
        case OutputTarget::Kind::absent:
            // The umask applies, as for any new file.
            return createTemporaryFile(folderOf(target.path), 0666, pending.temporary);
        case OutputTarget::Kind::regular:
            break;
    }
    // The user's right to write the file is what counts, not the right to replace it.
    if (faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    error = createTemporaryFile(folderOf(target.path), 0600, pending.temporary);
    if (error == EACCES || error == EPERM || error == EROFS) {
        pending.inPlace = true;
        return 0;
    }
    if (error != 0) return error;
    const int descriptor = pending.temporary.descriptor;
    // Owner and group only where the user may give them; then the bits (which a change of owner
    // may have cleared).
    if (fchown(descriptor, target.status.st_uid, target.status.st_gid) != 0) {
        static_cast<void>(fchown(descriptor, static_cast<uid_t>(-1), target.status.st_gid));
    }
    if (fchmod(descriptor, target.status.st_mode & 07777) != 0) return errno;
    return 0;
}

// Fills the temporary file and makes it durable.
int fillTemporary(PendingOutput& pending) {
    const int descriptor = pending.temporary.descriptor;
    std::uint64_t written = 0;
    int error = produceInto(descriptor, pending.plan->produce, written);
    if (error == 0 && fsync(descriptor) != 0) error = errno;
    const int closed = closeTemporaryFile(pending.temporary);
    return error != 0 ? error : closed;
}

// Puts the output in place: the rename, or the direct and in-place writes.
int commit(PendingOutput& pending) {
    const OutputTarget& target = pending.target;
    const ProduceOutput& produce = pending.plan->produce;
    std::uint64_t written = 0;
    switch (target.kind) {
        case OutputTarget::Kind::stream:
            // What the process already printed there comes first.
            std::fflush(target.descriptor == STDERR_FILENO ? stderr : stdout);
            return produceInto(target.descriptor, produce, written);
        case OutputTarget::Kind::other: {
            const int descriptor = openDirectly(target);
            if (descriptor < 0) return errno;
            int error = produceInto(descriptor, produce, written);
            if (close(descriptor) != 0 && error == 0) error = errno;
            return error;
        }
        case OutputTarget::Kind::absent:
        case OutputTarget::Kind::regular:
            break;
    }
    if (pending.inPlace) return writeInPlace(target.path, produce);
    const int error = renameTemporaryFile(pending.temporary, target.path);
    if ((error == EBUSY || error == EXDEV) && target.kind == OutputTarget::Kind::regular) {
        // A mount point (a bind-mounted file) cannot be renamed over.
        removeTemporaryFile(pending.temporary);
        return writeInPlace(target.path, produce);
    }
    return error;
}

// Ignores SIGXFSZ while it lives, so that a file-size limit fails a write ("File too large")
// instead of ending the process with a temporary file left behind. Threads writing at once (the
// Python module's) share one ignoring: the first saves the earlier action, the last restores it.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored() {
        const std::lock_guard<std::mutex> held(mutex_);
        if (writers_++ > 0) return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &previous_);
    }
    ~FileSizeSignalIgnored() {
        const std::lock_guard<std::mutex> held(mutex_);
        if (--writers_ == 0) sigaction(SIGXFSZ, &previous_, nullptr);
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    static inline std::mutex mutex_;
    static inline int writers_ = 0;
    static inline struct sigaction previous_ {};
};

}  // namespace

bool putBytes(OutputBytes& out, const void* bytes, std::size_t count) {
    if (out.error != 0) return false;
    const auto* data = static_cast<const unsigned char*>(bytes);
    if (out.buffer.size() + count > kBufferBytes) {
        if (!flushBytes(out)) return false;
        if (count >= kBufferBytes) {
            out.error = writeAll(out.descriptor, data, count);
            if (out.error != 0) return false;
            out.written += count;
            return true;
        }
    }
    out.buffer.insert(out.buffer.end(), data, data + count);
    return true;
}

bool putLittleEndian32(OutputBytes& out, std::uint32_t value) {
    unsigned char bytes[4];
    storeLittleEndian32(value, bytes);
    return putBytes(out, bytes, sizeof bytes);
}

bool putLittleEndianFloats(OutputBytes& out, const float* values, std::int64_t count) {
    unsigned char chunk[4096];
    constexpr std::int64_t kPerChunk = sizeof chunk / 4;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t now = std::min(kPerChunk, count - done);
        for (std::int64_t i = 0; i < now; ++i) {
            storeLittleEndian32(std::bit_cast<std::uint32_t>(values[done + i]), chunk + 4 * i);
        }
        if (!putBytes(out, chunk, static_cast<std::size_t>(now) * 4)) return false;
        done += now;
    }
    return true;
}

bool writeOutput(const std::string& name, const ProduceOutput& produce, FileFailure* failure) {
    return writeOutputs({PlannedOutput{name, produce}}, failure);
}

bool writeOutputs(const std::vector<PlannedOutput>& outputs, FileFailure* failure) {
    const FileSizeSignalIgnored sizeLimitFails;
    std::vector<PendingOutput> pending(outputs.size());
    const PendingOutput* failed = nullptr;
    int error = 0;
    for (std::size_t i = 0; i < outputs.size() && error == 0; ++i) {
        pending[i].plan = &outputs[i];
        error = prepare(pending[i]);
        failed = &pending[i];
    }
    for (std::size_t i = 0; i < pending.size() && error == 0; ++i) {
        if (pending[i].temporary.descriptor < 0) continue;
        error = fillTemporary(pending[i]);
        failed = &pending[i];
    }
    // Only once every temporary file is complete does anything reach its name.
    for (std::size_t i = 0; i < pending.size() && error == 0; ++i) {
        error = commit(pending[i]);
        failed = &pending[i];
    }
    for (auto& output : pending) removeTemporaryFile(output.temporary);
    if (error > 0) reportSystemError(failed->plan->name, error, failure);
    return error == 0;
}

bool outputIsAnInput(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs) {
    for (const std::string& output : outputs) {
        OutputTarget target;
        if (resolveOutputTarget(output, target) != 0 || target.kind != OutputTarget::Kind::regular) continue;
        for (const std::string& input : inputs) {
            struct stat status {};
            if (stat(input.c_str(), &status) != 0) continue;
            if (status.st_dev == target.status.st_dev && status.st_ino == target.status.st_ino) {
                reportFileProblem(output, wouldReplaceInput(input));
                return true;
            }
        }
    }
    return false;
}

}  // namespace nq
