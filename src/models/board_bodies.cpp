/*
 * Register-level helpers that work on a camera object passed in by the caller. One sends the frame
 * memory layout as a single bulk of eight writes, two read the temperature by different routes,
 * and one changes a count register by way of zero. The temperature readers store a result only on
 * success.
 */
#include "models/board_bodies.h"

#include "models/c_vorkel_a.h"
#include "transport/transport_clock.h"

namespace halvec {
namespace {

constexpr std::uint32_t kFrameOverheadBytes = 4096;
constexpr std::int16_t kTemperatureInvalid = -27300;
constexpr std::uint32_t kTemperaturePauseMs = 1;

constexpr HwBulkTriple board(std::uint16_t address, std::uint32_t value)
{
    // Keeps only the low 16 bits, so callers split wider values into low and high words.
    return HwBulkTriple{kTripleController, address, static_cast<std::uint16_t>(value)};
}

}  // namespace

std::uint16_t writeV4FrameMemoryGeometry(CSonyCmos& cam, std::uint32_t w, std::uint32_t h, bool wide)
{
    const std::uint32_t p = w * h;
    const std::uint32_t bytes = (wide ? 2 * p : p) + kFrameOverheadBytes;
    const std::uint16_t frames = vorkelAV4FrameMemoryDepth(bytes);
    const std::uint32_t total = std::uint32_t(frames) * bytes;
    // One unit per 16 sample bytes, plus 4: 1920 x 1080 with wide false gives 129604, sent as
    // remainder 4 in the high byte and quotient 2025.
    const std::uint32_t units = (wide ? p / 8 : p / 16) + 4;
    const HwBulkTriple t[8] = {
        board(0xB600, cam.ddrRealtime.load() ? 0 : frames),
        board(0xB800, bytes & 0xFFF8),
        board(0xBA00, bytes >> 16),
        board(0xBC00, total & 0xFFFF),
        board(0xBE00, total >> 16),
        board(0x5A00, (units % 64) << 8),
        board(0x5C00, (units / 64) & 0xFFFF),
        board(0x5E00, (units / 64) >> 16),
    };
    cam.bWriteHwBulk(t, 8);
    return frames;
}

HRESULT readTemperatureAt6000(CSonyCmos& cam, std::int16_t* tenthsCelsius)
{
    // Only with tecState 0 is the register written, twice with a pause after each, before it is
    // read.
    if (cam.tecState.load() == 0) {
        for (int i = 0; i < 2; ++i) {
            if (FAILED(cam.WriteReg(0x6000, 0)))
                return E_FAIL;
            transport_clock::sleep(kTemperaturePauseMs);
        }
    }
    std::uint16_t raw = 0;
    if (FAILED(cam.ReadReg(0x6000, &raw)))
        return E_FAIL;
    const auto v = static_cast<std::int16_t>(raw);
    if (v <= kTemperatureInvalid)
        return E_FAIL;
    // A null pointer is accepted and reduces the call to a validity check.
    if (tenthsCelsius)
        *tenthsCelsius = v;
    return S_OK;
}

HRESULT writeCountThroughZero(CSonyCmos& cam, std::uint16_t reg, std::uint16_t frames, std::uint32_t pauseMs)
{
    const HRESULT hr = cam.WriteReg(reg, 0);
    if (FAILED(hr))
        return hr;
    if (pauseMs)
        transport_clock::sleep(pauseMs);
    // If this write fails, the register may be left at 0.
    return cam.WriteReg(reg, frames);
}

HRESULT readTemperatureRequest(CSonyCmos& cam, std::int16_t* tenthsCelsius)
{
    // The request answers this (or less) when it failed or the sensor gave nothing.
    constexpr float kRequestInvalid = -2730.0f;
    const float celsius = cam.ReadTemperature();
    if (celsius <= kRequestInvalid)
        return E_FAIL;
    if (tenthsCelsius)
        *tenthsCelsius = static_cast<std::int16_t>(celsius * 10.0f);
    return S_OK;
}

}  // namespace halvec
