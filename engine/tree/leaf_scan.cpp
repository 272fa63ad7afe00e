/*
 * Tests one position at a time with scalar code: the first m components from their side-by-side
 * arrays, then the last one, adding each outcome as 0 or 1 to the counts and credits.
 */
#include <cmath>

#include "engine/tree/leaf_scan.hpp"

namespace nq {

TreeScanCounts treeScanPortable(const TreeScan& scan, const float* q, std::int32_t begin, std::int32_t end,
                                bool openM, bool openM1) {
    TreeScanCounts counts{0, 0};
    const float* last = scan.points + scan.m * scan.stride;
    for (std::int32_t p = begin; p < end; ++p) {
        bool matchM = true;
        if (openM) {
            for (std::int32_t k = 0; k < scan.m; ++k) {
                // The reference's test: a NaN difference never counts as greater.
                matchM = matchM && !(std::fabs(q[k] - scan.points[k * scan.stride + p]) > scan.tol);
            }
        }
        const bool matchLast = !(std::fabs(q[scan.m] - last[p]) > scan.tol);
        // With openM off, matchM stays true, so this mask keeps the length-m tally at zero while
        // length m + 1 still hangs on the last component.
        const bool hitM = openM && matchM;
        const bool hitM1 = openM1 && matchM && matchLast;
        counts.m += hitM;
        counts.m1 += hitM1;
        if (scan.creditM) {
            scan.creditM[p] += hitM;
            scan.creditM1[p] += hitM1;
        }
    }
    return counts;
}

}  // namespace nq
