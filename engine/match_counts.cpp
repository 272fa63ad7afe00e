#include "engine/match_counts.hpp"

#include <new>

namespace nq {

bool obtainMatchCounts(std::int32_t t, MatchCounts& counts) {
    counts = MatchCounts{};
    const auto entries = static_cast<std::uint64_t>(t < 0 ? 0 : t);
    if (entries * sizeof(std::int32_t) > UINT32_MAX) return false;
    // One spare entry keeps a zero-length series well-formed: the last template is then index 0.
    const std::size_t size = static_cast<std::size_t>(entries) + 1;
    counts.countM.reset(new (std::nothrow) std::int32_t[size]());
    counts.countM1.reset(new (std::nothrow) std::int32_t[size]());
    if (!counts.countM || !counts.countM1) {
        counts = MatchCounts{};
        return false;
    }
    counts.length = t;
    return true;
}

}  // namespace nq
