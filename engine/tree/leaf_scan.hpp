#pragma once
// The leaf scans of the tree count, portable and AVX2. Internal to the engine.

#include <cstdint>

namespace nq {

// Templates side by side: component k of position p at points[k * stride + p]; each component's
// array is readable 8 floats past its last template.
struct TreeScan {
    const float* points;
    std::int64_t stride;
    std::int32_t m;
    float tol;
    // Where each match found is also credited to its position, at length m and m + 1, or null;
    // each array is writable 8 entries past the last template.
    std::int32_t* creditM = nullptr;
    std::int32_t* creditM1 = nullptr;
};

struct TreeScanCounts {
    std::int64_t m;
    std::int64_t m1;
};

// Counts the positions in [begin, end) that match query q (m + 1 components) at length m, when
// openM, and at length m + 1, when openM1. When !openM the first m components are known to match.
// With credits, each match also raises its position's credit by one.
TreeScanCounts treeScanPortable(const TreeScan& scan, const float* q, std::int32_t begin, std::int32_t end,
                                bool openM, bool openM1);
TreeScanCounts treeScanAvx2(const TreeScan& scan, const float* q, std::int32_t begin, std::int32_t end, bool openM,
                            bool openM1);

}  // namespace nq
