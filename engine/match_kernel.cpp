/*
 * Picks a pair-scan kernel this build and CPU can run, and allocates the arrays that kernel works
 * in. Availability is checked before anything is allocated, and a workspace comes out either
 * complete or empty. The reference kernel leaves with no arrays.
 */
#include "engine/match_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/windowed_scan.hpp"

namespace nq {
namespace {

constexpr std::int32_t kMostStoredComponents = 8;

// Every block is a count of 4- or 8-byte elements that must stay within 2^32 - 1 bytes.
template <typename T>
bool obtain(std::unique_ptr<T[]>& block, std::int64_t count) {
    // The division of work is by bytes, not elements: the 64-bit product is checked before the
    // cast, so a 32-bit size_t cannot truncate it.
    if (count <= 0 || static_cast<std::uint64_t>(count) * sizeof(T) > UINT32_MAX) return false;
    block.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]());
    return block != nullptr;
}

}  // namespace

bool matchKernelAvailable(MatchKernel kernel) {
    if (kernel != MatchKernel::windowedAvx2) return true;
#ifdef NQUILLET_AVX2
    return cpuHasAvx2();
#else
    return false;
#endif
}

MatchKernel fastestMatchKernel() {
    return matchKernelAvailable(MatchKernel::windowedAvx2) ? MatchKernel::windowedAvx2 : MatchKernel::windowed;
}

const char* matchKernelName(MatchKernel kernel) {
    switch (kernel) {
        case MatchKernel::reference: return "reference";
        case MatchKernel::windowed: return "windowed";
        case MatchKernel::windowedAvx2: return "windowed-avx2";
    }
    return "unknown";
}

bool obtainMatchWorkspace(std::int32_t t, std::int32_t m, MatchKernel kernel, MatchWorkspace& ws) {
    ws = MatchWorkspace{};
    if (!matchKernelAvailable(kernel)) return false;
    ws.kernel = kernel;
    if (kernel == MatchKernel::reference) return true;
    const std::int32_t capacity = std::max(t, 0);
    // Room past the last template for whole blocks of 8 that start at a multiple of 8.
    const std::int64_t padded = (static_cast<std::int64_t>(capacity) + 7) / 8 * 8 + 8;
    // m = 2 stores 3 components, m = 7 or more stores 8.
    const std::int32_t stored = std::clamp(m, 1, kMostStoredComponents - 1) + 1;
    // The chain stops at the first failure. For t = 10, padded is 24; t = 0 or below still gives
    // 8, so no count here is zero.
    const bool ok = padded <= INT32_MAX && obtain(ws.logOnePlus, static_cast<std::int64_t>(capacity) + 1) &&
                    obtain(ws.components, stored * padded) && obtain(ws.order, padded) &&
                    obtain(ws.cellStart, 2 * padded + 1) && obtain(ws.groups, padded + 1) &&
                    obtain(ws.tallies, 4 * padded);
    if (!ok) {
        ws = MatchWorkspace{};
        return false;
    }
    ws.storedComponents = stored;
    ws.padded = static_cast<std::int32_t>(padded);
    // Fits in 32 bits, because the tallies' byte limit already keeps padded below 2^28.
    ws.cellCapacity = static_cast<std::int32_t>(2 * padded);
    for (std::int32_t k = 0; k <= capacity; ++k) ws.logOnePlus[k] = std::log(static_cast<double>(k) + 1.0);
    return true;
}

}  // namespace nq
