#pragma once
// Temporary files beside an output, and their removal when the process is interrupted.

#include <string>
#include <sys/types.h>

namespace nq {

// An open temporary file that is removed again unless it is renamed into place.
struct TemporaryFile {
    std::string path;     // in the output's folder; its name begins ".nQuillet-unfinished-"
    int descriptor = -1;  // open for writing until the content is complete
    int slot = -1;        // its entry among the files removed on a signal
};

// Creates a new temporary file in `folder` with O_CREAT | O_EXCL and `mode` (before the umask),
// under a short name of its own, so a name of any legal length can be replaced and a file left
// by another run is never reused. While it exists SIGINT, SIGTERM, SIGHUP and SIGPIPE remove it
// before ending the process with the same signal. Returns 0, or the errno of the failure.
int createTemporaryFile(const std::string& folder, mode_t mode, TemporaryFile& temporary);

// Closes the descriptor if it is still open, checked; returns 0 or the errno of the failure.
int closeTemporaryFile(TemporaryFile& temporary);

// Renames the temporary file over `target`; on success it is no longer removed on a signal.
// Returns 0, or the errno of the failure (the temporary file is then still there).
int renameTemporaryFile(TemporaryFile& temporary, const std::string& target);

// Closes and removes the temporary file, if there is one.
void removeTemporaryFile(TemporaryFile& temporary);

}  // namespace nq
