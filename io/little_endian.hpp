#pragma once
// Both file formats are little-endian 4-byte fields whatever the host.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace nq {

inline std::uint32_t loadLittleEndian32(const unsigned char* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

inline void storeLittleEndian32(std::uint32_t value, unsigned char* out) {
    out[0] = static_cast<unsigned char>(value);
    out[1] = static_cast<unsigned char>(value >> 8);
    out[2] = static_cast<unsigned char>(value >> 16);
    out[3] = static_cast<unsigned char>(value >> 24);
}

// Turns floats read as raw little-endian bytes into host floats, in place; a no-op on x86.
inline void floatsFromLittleEndian(float* values, std::size_t count) {
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto u = std::bit_cast<std::uint32_t>(values[i]);
            values[i] = std::bit_cast<float>(u >> 24 | (u >> 8 & 0xff00u) | (u << 8 & 0xff0000u) | u << 24);
        }
    }
}

}  // namespace nq
