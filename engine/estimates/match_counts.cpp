#include "engine/match_counts.hpp"

#include <cstddef>
#include <new>

namespace nq {

bool obtainMatchCounts(std::int32_t t, MatchCounts& counts) {
    counts = MatchCounts{};
    // Sized in size_t: any int32 length is a block the reference can count in. An empty
    // array (t = 0, a run without courses) is still a block of its own, never null.
    const std::size_t size = static_cast<std::size_t>(t < 0 ? 0 : t);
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
