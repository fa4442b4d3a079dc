#pragma once
// Eight samples of a row widened to 32-bit lanes, as the vector forms of the AHD demosaic read them.

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "imaging/demosaic_rows.h"

namespace halvec {

// Eight samples widened to 32-bit lanes. gcc widens a generic vector in 128-bit halves even where
// one AVX2 instruction does it, so the AVX2 form says so itself.
template <class Ops>
struct AhdWiden {
    template <typename S>
    static HALVEC_INLINE void load(const S* p, rows::VInt& v)
    {
        if constexpr (std::is_signed_v<S>) {
            typedef std::int16_t VI16 __attribute__((vector_size(16)));
            VI16 n;
            std::memcpy(&n, p, sizeof n);
            v = __builtin_convertvector(n, rows::VInt);
        } else {
            v = rows::load<S>(p);
        }
    }
};

template <>
struct AhdWiden<rows::Avx2Ops> {
    template <typename S>
    static inline __attribute__((target("avx2"))) void load(const S* p, rows::VInt& v)
    {
        if constexpr (sizeof(S) == 1)
            v = reinterpret_cast<rows::VInt>(
                _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
        else if constexpr (std::is_signed_v<S>)
            v = reinterpret_cast<rows::VInt>(
                _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
        else
            v = reinterpret_cast<rows::VInt>(
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
    }
};

}  // namespace halvec
