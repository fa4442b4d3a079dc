#pragma once
// The register tables and arithmetic of the VorkelB sensor (16-bit sensor addresses, 8-bit
// values), shared by the first-generation boards (VorkelBC, VorkelBCV2, VorkelBM) and the V4
// boards (VorkelBCV4, VorkelBMV4).
//
// The given tables are transcribed as they stand. The main table's values are the builder's
// own: its five leading, three middle and two closing pairs are fixed, the blocks between them
// walk their address ranges (0x3088..0x3697 in 88 steps, 0x3686..0x36C6 in steps of 2,
// 0x3134..0x3143), and VorkelBM's 82 further pairs walk 0x371C..0x3EFC.

#include <cstdint>
#include <span>
#include <vector>

#include "transport/ven_req_header.h"

namespace halvec {

enum class VorkelBKind : std::uint8_t { BC, BCV2, BM };

class VorkelBTables {
public:
    static constexpr std::size_t kMainEntries = 145;
    static constexpr std::size_t kMainEntriesBM = 227;

    static std::span<const RegPair> commonA();
    static std::span<const RegPair> main(bool bm);
    static std::span<const RegPair> preStart();
    static std::span<const RegPair> start();
    static std::span<const RegPair> coolerStart();

    // The mode table of a resolution on the first boards (empty for an index above 3).
    static std::vector<RegPair> mode(VorkelBKind kind, std::uint32_t resolution, bool wide);
    // The V4 boards' sensor entries of a resolution's mode list (without its board entry).
    static std::vector<RegPair> modeV4(std::uint32_t resolution, bool wide);

    // Line-time value of the VorkelBC table; BM exchanges the columns of resolutions 0 and 1.
    static std::uint32_t lineTime(bool usb3, std::uint16_t level, std::uint32_t resolution, bool wide, bool bm);

    // The 17 entries of a sensor crop for the window (w, h) at (x, y).
    enum class Crop : std::uint8_t { S0, S1, S0Old, S1Old, S0New, SM };
    static std::vector<RegPair> crop(Crop crop, std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y);

    // Analog gain code A (11 bits) and digital step D of a gain in percent.
    struct Gain {
        std::uint16_t analog;
        std::uint8_t digital;
    };
    // doubled: conversion gain doubles the gain; stepped: the digital stage takes the factors of
    // 2 above 20x (limited to 160x).
    static Gain gain(std::uint16_t percent, bool doubled, bool stepped);
};

}  // namespace halvec
