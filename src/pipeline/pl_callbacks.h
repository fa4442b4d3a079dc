#pragma once
// The callback table the pipeline calls back into its owner with. Every entry takes the shared
// context as its last argument; a null entry is never called.

#include <cstdint>

namespace halvec {

struct PlCallbacks {
    void (*onEvent)(std::uint32_t code, void* ctx);
    void (*onExpoChanged)(std::uint16_t gain, void* ctx);
    void (*onAwbTempTint)(int temperature, int tint, void* ctx);
    void (*onAwbGain)(const std::int32_t* gains, void* ctx);  // three, user scale (value - 128)
    void (*onAbb)(const std::uint16_t* offsets, void* ctx);   // three
    void (*onFfcState)(void* ctx);
    void (*onDfcState)(void* ctx);
    void (*onIspMatrix)(const double* matrix, void* ctx);                           // nine, row by row
    void (*onIspWb)(std::uint32_t r, std::uint32_t g, std::uint32_t b, void* ctx);  // 256 = 1.0
    void (*onIspBb)(const std::uint16_t* offsets, void* ctx);                       // three
    // The tone table: bytes when bits is 8, else 16-bit words; 2^bits entries.
    void (*onIspGamma)(const void* table, std::uint32_t bits, void* ctx);
    void* ctx;
};

static_assert(sizeof(PlCallbacks) == 12 * 8, "eleven functions and their context");

}  // namespace halvec
