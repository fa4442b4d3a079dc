#pragma once
// The two secrets of the camera protocol that host and camera share: the scrambling word of the
// register requests and the answer of the authenticity handshake. Pure functions, used by the
// transport and by whatever answers in the camera's place.
//
// The host draws a fresh 16-bit key at every open and hands it over with request 0x16; both sides
// then derive the same word from it. Register reads carry the bare word in wValue and address ^
// word in wIndex; register writes also value ^ word.
//
// Changes (kept compatible):
//   - none yet.

#include <array>
#include <cstdint>

namespace halvec {

// The word's derivation: xor, rotate left, xor, swap bytes. Odd rotation and dense constants so
// that neighbouring keys give unrelated words.
inline constexpr std::uint16_t kScrambleXorFirst = 0x6A93;
inline constexpr unsigned kScrambleRotate = 5;
inline constexpr std::uint16_t kScrambleXorSecond = 0xC52E;

constexpr std::uint16_t scrambleWord(std::uint16_t key)
{
    std::uint16_t w = static_cast<std::uint16_t>(key ^ kScrambleXorFirst);
    w = static_cast<std::uint16_t>((w << kScrambleRotate) | (w >> (16u - kScrambleRotate)));
    w = static_cast<std::uint16_t>(w ^ kScrambleXorSecond);
    return static_cast<std::uint16_t>((w << 8) | (w >> 8));
}

// Scrambling is an involution on a field: applying the word twice gives the field back.
constexpr std::uint16_t scrambleField(std::uint16_t field, std::uint16_t word)
{
    return static_cast<std::uint16_t>(field ^ word);
}

inline constexpr std::size_t kHandshakeLength = 16;
using HandshakeBlock = std::array<std::uint8_t, kHandshakeLength>;

// The handshake's byte constants, one per mixing pass.
inline constexpr std::uint8_t kHandshakeFirst = 0x9D;
inline constexpr std::uint8_t kHandshakeSecond = 0x37;

namespace detail {

constexpr std::uint8_t rotl8(std::uint8_t v, unsigned n)
{
    return static_cast<std::uint8_t>((v << (n & 7u)) | (v >> ((8u - (n & 7u)) & 7u)));
}

// One pass: each byte mixed with a running value (advanced by every output byte), its position,
// the pass constant and the challenge byte at the same position.
constexpr HandshakeBlock handshakePass(const HandshakeBlock& in, const HandshakeBlock& challenge, std::uint8_t running,
                                       std::uint8_t constant)
{
    HandshakeBlock out{};
    for (std::size_t i = 0; i < kHandshakeLength; ++i) {
        const auto pos = static_cast<std::uint8_t>(i);
        std::uint8_t v = static_cast<std::uint8_t>(in[i] ^ running);
        v = static_cast<std::uint8_t>(rotl8(v, (i % 7u) + 1u) + static_cast<std::uint8_t>(pos * constant));
        v = static_cast<std::uint8_t>(v ^ challenge[(i + 5u) % kHandshakeLength] ^ challenge[i]);
        out[i] = v;
        running = static_cast<std::uint8_t>(running * 5u + v + constant);
    }
    return out;
}

}  // namespace detail

// The answer a genuine camera gives to a 16-byte challenge.
constexpr HandshakeBlock handshakeAnswer(const HandshakeBlock& challenge)
{
    std::uint8_t sum = 0;
    std::uint8_t folded = 0;
    for (std::uint8_t b : challenge) {
        sum = static_cast<std::uint8_t>(sum + b);
        folded = static_cast<std::uint8_t>(detail::rotl8(folded, 3) ^ b);
    }
    HandshakeBlock a = detail::handshakePass(challenge, challenge, sum, kHandshakeFirst);
    HandshakeBlock swapped{};
    for (std::size_t i = 0; i < kHandshakeLength; ++i)
        swapped[i] = a[(i + kHandshakeLength / 2) % kHandshakeLength];
    return detail::handshakePass(swapped, challenge, folded, kHandshakeSecond);
}

}  // namespace halvec
