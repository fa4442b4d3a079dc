#pragma once
// How a model's open waits for its camera to boot: the register it polls, the word that means
// ready, the pauses, and what runs once it is ready.

#include <cstdint>

namespace halvec {

enum class AfterReady : std::uint8_t {
    None,
    WriteModeOne,      // register 0x0400 = 1, then 100 ms
    WriteModeTwo,      // register 0x0400 = 2, then 100 ms
    ReadFpga,          // read 0xFEFF; its result is the open result
    ReadFpgaV4,        // read 0xFE00; its result is the open result
    IspVersionAndFpga  // device version request, then read 0xFEFF (its result is the open result)
};

struct ReadyRule {
    std::uint16_t reg;
    std::uint16_t word;
    std::uint32_t firstPauseMs;
    std::uint32_t pollMs;
    AfterReady after;
};

// A camera that has not booted within this long fails the open with 0x8007001F.
inline constexpr std::uint32_t kReadyBudgetMs = 2000;
// The register writes after ready settle for this long.
inline constexpr std::uint32_t kAfterReadyPauseMs = 100;

// The boards' rules, from their firmware's boot status words.
inline constexpr ReadyRule kReadyVorkelAFirst = {0xFFFF, 0x1291, 100, 130, AfterReady::WriteModeOne};
inline constexpr ReadyRule kReadyVorkelCFirst = {0xFFFF, 0x1291, 100, 130, AfterReady::WriteModeTwo};
inline constexpr ReadyRule kReadyVorkelAV4 = {0xFF00, 0x1291, 100, 130, AfterReady::None};
inline constexpr ReadyRule kReadyVorkelBC = {0xFFFF, 0x294A, 100, 100, AfterReady::None};
inline constexpr ReadyRule kReadyVorkelBV2 = {0xFFFF, 0x294A, 100, 100, AfterReady::ReadFpga};
inline constexpr ReadyRule kReadyVorkelBV4 = {0xFF00, 0x294A, 100, 100, AfterReady::None};
inline constexpr ReadyRule kReadyVorkelDM = {0xFFFF, 0x230B, 100, 130, AfterReady::ReadFpga};
inline constexpr ReadyRule kReadyVorkelDMV4 = {0xFF00, 0x183A, 100, 130, AfterReady::ReadFpgaV4};
inline constexpr ReadyRule kReadyDranixV2 = {0xFFFF, 0x183A, 100, 100, AfterReady::None};
inline constexpr ReadyRule kReadyDranixV3 = {0xFFFF, 0x183C, 100, 100, AfterReady::None};
inline constexpr ReadyRule kReadyDranixDC = {0xFFFF, 0x183A, 0, 30, AfterReady::None};
inline constexpr ReadyRule kReadyDranixEC = {0xFFFF, 0x485A, 100, 100, AfterReady::IspVersionAndFpga};
inline constexpr ReadyRule kReadyDranixECV4 = {0xFF00, 0x585C, 100, 100, AfterReady::None};

}  // namespace halvec
