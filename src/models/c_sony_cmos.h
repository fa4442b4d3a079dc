#pragma once
// CSonyCmos: the base of every model class. Beside the fan and TEC-voltage bodies the models
// share, it carries the model framework's code that runs on the transport: the bulk
// triple request of the V4 boards, the open with its ready poll, and the raw-frame grab that
// reads the frame trailer.

#include <cstdint>

#include "camera_face/front_buffer.h"
#include "models/c_sony.h"
#include "models/frame_trailer.h"
#include "models/hw_bulk_triple.h"
#include "models/ready_rule.h"

namespace halvec {

class ModelControl;

// Transfer size and bulk endpoint of every model's transport.
inline constexpr std::uint32_t kModelTransferSize = 0x80000;
inline constexpr std::uint8_t kModelEndpoint = 1;
// The raw grab waits this long beyond the longest exposure before it gives up.
inline constexpr std::uint32_t kGrabSlackMs = 3000;

class CSonyCmos : public CSony {
public:
    CSonyCmos(std::uint8_t* curRes, const ModelInfo* modelInfo, Implcfg* store, const char16_t* deviceId);

    HRESULT SetFan(std::uint16_t level) override;
    // The cooler drive. With the cooler off the register is zeroed twice before it is read,
    // except on boards where that register also holds part of the exposure timer: there the
    // drive of a switched-off cooler is 0 and nothing is written.
    HRESULT GetTecVoltage(std::int32_t* value) override;

    // Request 0x22: the triples as one unscrambled data stage.
    HRESULT bWriteHwBulk(const HwBulkTriple* triples, std::uint32_t count);

    // The model's open: the protocol link, then the ready poll and the after-ready step. Stores
    // the result in HrOpen; does nothing unless HrOpen is still E_UNEXPECTED.
    void OpenWithReadyPoll(const ReadyRule& rule);

    // One raw frame into the front buffer: pixel bytes of the rectangle (or width x height),
    // doubled for wide formats, plus the trailer. Answers UsbGrabFrame's result; for a whole
    // frame the trailer's sequence number and time stamp go into the frame information.
    int GrabRaw(FrontBuffer* buffer, std::uint32_t width, std::uint32_t height, const CamRect* rect, os::Event* stop,
                const TrailerRule& trailer);

    // The controller whose settings the model reads; set by the owner right after construction.
    ModelControl* control = nullptr;

protected:
    virtual HRESULT RunAfterReady(const ReadyRule& rule);
    // True where the TEC voltage register doubles as an exposure-timer register.
    virtual bool TecVoltageRegisterShared() const { return false; }
    std::uint16_t TecVoltageRegister() const { return revision < 0x100 ? 0x7200 : 0x4600; }
    // The grab's time-out: none in trigger mode, else the longest exposure plus the slack.
    std::uint32_t GrabTimeoutMs() const;
};

// Wide pixel formats (two bytes per sample on the wire).
bool isWidePixelFormat(std::uint8_t format);

}  // namespace halvec
