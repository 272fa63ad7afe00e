/*
 * Follows an output name one symbolic link at a time until it ends at a descriptor, a file, a free
 * name or something else, and records which in the target. Each name on the way is tested as a
 * stream name before lstat sees it, so a link to /dev/stdout ends at descriptor 1. Nothing is
 * opened or created here.
 */
#include "io/output_target.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace nq {
namespace {

// The links the kernel follows before it gives up with ELOOP.
constexpr int kLinkHops = 40;

// The descriptor a standard-stream name stands for, or -1.
int streamDescriptor(const std::string& name) {
    if (name == "-" || name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    if (name == "/dev/stdin") return STDIN_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::string start = prefix;
        if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) continue;
        const std::string digits = name.substr(start.size());
        // Nine digits at most keep atoi within int: /dev/fd/3 gives 3, while /dev/fd/3x gives -1
        // and is resolved as an ordinary path.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return -1;
        return std::atoi(digits.c_str());
    }
    return -1;
}

}  // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int resolveOutputTarget(const std::string& name, OutputTarget& target) {
    target = OutputTarget{};
    if (name.empty()) return ENOENT;
    std::string path = name;
    // Hops 0 to 40 look at 41 names: a chain of 40 links still reaches its file, a 41st link gives
    // ELOOP.
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        const int descriptor = streamDescriptor(path);
        if (descriptor >= 0) {
            if (fcntl(descriptor, F_GETFL) < 0) return errno;
            target.kind = OutputTarget::Kind::stream;
            target.descriptor = descriptor;
            target.path = path;
            return 0;
        }
        target.path = path;
        if (lstat(path.c_str(), &target.status) != 0) {
            if (errno != ENOENT) return errno;
            // A new file; a name ending in "/" can only be a folder, as open(2) says too.
            if (path.back() == '/') return EISDIR;
            target.kind = OutputTarget::Kind::absent;
            return 0;
        }
        if (S_ISREG(target.status.st_mode)) {
            target.kind = OutputTarget::Kind::regular;
            return 0;
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.kind = OutputTarget::Kind::other;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length < 0) return errno;
        const std::string to(link, static_cast<std::size_t>(length));
        // A relative link counts from its own folder: out/latest pointing to run.bin gives
        // out/run.bin. One pointing to "-" becomes a path such as ./-, which is no stream name.
        path = to.front() == '/' ? to : folderOf(path) + "/" + to;
    }
    return ELOOP;
}

}  // namespace nq
