#pragma once
// A stream the reader opened closes with its owner, on every way out of the read.

#include <cstdio>
#include <memory>

namespace nq {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace nq
