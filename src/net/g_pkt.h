#pragma once
// GPkt: one packet buffer of the engine's pool. The first 44 bytes are its bookkeeping, the
// received datagram follows; the layout is fixed because a packet-filter driver fills the same
// buffers.

#include <cstddef>
#include <cstdint>

namespace halvec {

struct GPkt {
    GPkt* next;
    GPkt* prev;
    std::uint8_t* header;  // the stream header inside the datagram
    std::uint64_t unused;
    std::uint8_t* payload;  // the image bytes after the header
    std::uint32_t length;   // payload bytes

    static constexpr std::size_t kDatagramOffset = 44;
    std::uint8_t* datagram() { return reinterpret_cast<std::uint8_t*>(this) + kDatagramOffset; }
};
static_assert(offsetof(GPkt, header) == 16);
static_assert(offsetof(GPkt, payload) == 32);
static_assert(offsetof(GPkt, length) == 40);

}  // namespace halvec
