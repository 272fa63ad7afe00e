#pragma once
// Where an output name leads, resolved as the shell's `>` resolves it.

#include <string>
#include <sys/stat.h>

namespace nq {

struct OutputTarget {
    enum class Kind {
        stream,   // "-", /dev/stdout, /dev/stderr, /dev/fd/N: the descriptor the process holds
        regular,  // an existing regular file
        absent,   // nothing there yet: a new file is made
        other,    // a device, FIFO, socket or folder: opened as it is
    };
    Kind kind = Kind::absent;
    int descriptor = -1;   // a stream's descriptor
    std::string path;      // the file finally named, after every symbolic link is followed
    struct stat status {};  // of `path`, when it exists
};

// Resolves `name`: symbolic links are followed to the file they name (a dangling link leads to
// its target, which is then made); a name that is or leads to a standard stream gives its
// descriptor. Returns 0, or the errno of the failure (ELOOP for a loop of links).
int resolveOutputTarget(const std::string& name, OutputTarget& target);

// The folder `path` is in, as a path ("." for a bare name).
std::string folderOf(const std::string& path);

}  // namespace nq
