#pragma once
// CDranixDC: the colour 5440 x 3648 Dranix camera on its first board, three resolutions and no
// hardware window. Its mode tables carry the window registers; a still at another resolution
// switches the sensor mode while the stream is stopped and switches back afterwards. The board
// is ready at once and polled every 30 ms; it always sends the whole mode's frame.

#include <cstdint>

#include "models/c_dranix_board.h"

namespace halvec {

class CDranixDC : public CDranixBoard {
public:
    static constexpr std::uint8_t kBayerOrder = 1;

    using CDranixBoard::CDranixBoard;

    HRESULT SetExpoTime(std::uint32_t microseconds) override;
    HRESULT SetSpeed(std::uint16_t level) override;
    HRESULT SetBitDepth() override;
    HRESULT SetFan(std::uint16_t level) override { return WriteReg(kRegFan, level != 0 ? 1 : 0); }

    HRESULT StartSensor();
    HRESULT StopSensor() { return RearmTrigger(0); }
    // The readout of another resolution, for a still and back to the preview's: the stream stops,
    // the sensor restarts in the resolution's mode and streams continuously again.
    HRESULT SwitchReadout(std::uint32_t resolution);

    static const ReadyRule& readyRule() { return kReadyDranixDC; }

    // The sensor's lines of an exposure (us) at a line time: (t x 48 - K) / line time, K the
    // sensor's fixed integration of the mode; at least 4 (8 at the smallest mode).
    static std::uint32_t exposureLines(std::uint32_t microseconds, std::uint32_t lineTime, std::uint32_t resolution);

private:
    void ApplyResolutionMode();
};

}  // namespace halvec
