#include "io/temporary_file.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace nq {
namespace {

// The signals that end a run from outside; each removes the temporary files first.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// The paths the handler removes, copied into static storage. A run has at most a few outputs at
// once (two maps); the handler only reads the flags and calls unlink, both safe in a handler.
constexpr int kSlots = 8;
char pendingPaths[kSlots][PATH_MAX];
std::atomic<bool> pendingUsed[kSlots];
int pendingCount = 0;
struct sigaction previousActions[kSignalCount];
// Threads of one process (the Python module's) register at once; the handler never takes it.
std::mutex registration;

void removePendingAndEnd(int signal) {
    const int savedErrno = errno;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (pendingUsed[slot].load()) unlink(pendingPaths[slot]);
    }
    // End with the same signal, as an uninterrupted default action would have.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
    errno = savedErrno;
}

// Blocks the ending signals for as long as it lives, so that a file and its registration come
// and go together.
class EndingSignalsBlocked {
public:
    EndingSignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : kEndingSignals) sigaddset(&set, signal);
        sigprocmask(SIG_BLOCK, &set, &previous_);
    }
    ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

// With the signals blocked: registers the path and gives its slot, or -1 when none is free;
// installs the handler with the first one. A signal the process ignores (nohup's SIGHUP) stays
// ignored.
int registerPath(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    const std::lock_guard<std::mutex> held(registration);
    for (int slot = 0; slot < kSlots; ++slot) {
        if (pendingUsed[slot].load()) continue;
        path.copy(pendingPaths[slot], path.size());
        pendingPaths[slot][path.size()] = '\0';
        pendingUsed[slot].store(true);
        if (pendingCount++ == 0) {
            for (int i = 0; i < kSignalCount; ++i) {
                sigaction(kEndingSignals[i], nullptr, &previousActions[i]);
                if (previousActions[i].sa_handler == SIG_IGN) continue;
                struct sigaction action {};
                action.sa_handler = removePendingAndEnd;
                sigfillset(&action.sa_mask);
                sigaction(kEndingSignals[i], &action, nullptr);
            }
        }
        return slot;
    }
    return -1;
}

// With the signals blocked: forgets the path; restores the handlers with the last one.
void unregisterPath(int slot) {
    const std::lock_guard<std::mutex> held(registration);
    if (slot < 0 || !pendingUsed[slot].load()) return;
    pendingUsed[slot].store(false);
    if (--pendingCount == 0) {
        for (int i = 0; i < kSignalCount; ++i) sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    }
}

// Six characters that differ from call to call and from process to process.
std::string uniqueSuffix() {
    static std::atomic<std::uint64_t> state{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::uint64_t step = 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(getpid()) << 32 ^
                               static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec);
    std::uint64_t mixed = state.fetch_add(step) + step;
    mixed = (mixed ^ (mixed >> 31)) * 0xBF58476D1CE4E5B9u;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
    mixed ^= mixed >> 31;
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i, mixed /= 62) suffix += kLetters[mixed % 62];
    return suffix;
}

}  // namespace

int createTemporaryFile(const std::string& folder, mode_t mode, TemporaryFile& temporary) {
    temporary = TemporaryFile{};
    const std::string stem = (folder.empty() ? std::string() : folder + "/") + ".nQuillet-unfinished-";
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary.path = stem + uniqueSuffix();
        const EndingSignalsBlocked blocked;
        temporary.descriptor = open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (temporary.descriptor < 0) {
            error = errno;
            continue;
        }
        temporary.slot = registerPath(temporary.path);
        if (temporary.slot < 0) {
            close(temporary.descriptor);
            unlink(temporary.path.c_str());
            temporary = TemporaryFile{};
            return EMFILE;
        }
        return 0;
    }
    temporary = TemporaryFile{};
    return error;
}

int closeTemporaryFile(TemporaryFile& temporary) {
    if (temporary.descriptor < 0) return 0;
    const int result = close(temporary.descriptor);
    temporary.descriptor = -1;
    return result == 0 ? 0 : errno;
}

int renameTemporaryFile(TemporaryFile& temporary, const std::string& target) {
    const EndingSignalsBlocked blocked;
    if (rename(temporary.path.c_str(), target.c_str()) != 0) return errno;
    unregisterPath(temporary.slot);
    temporary = TemporaryFile{};
    return 0;
}

void removeTemporaryFile(TemporaryFile& temporary) {
    if (temporary.path.empty()) return;
    closeTemporaryFile(temporary);
    const EndingSignalsBlocked blocked;
    unlink(temporary.path.c_str());
    unregisterPath(temporary.slot);
    temporary = TemporaryFile{};
}

}  // namespace nq
