#pragma once
// ImplGam: the camera instance of a network camera. One object holds the instance (BaseImpl),
// the camera's transport and I/O-line controller (GImpl) and its pipeline controller (GPl),
// built in that order and destroyed in reverse. Frames do not come through a grab thread: the
// receive engine hands each complete frame to GImpl, which fills a front buffer of the instance.

#include <cstdint>
#include <memory>

#include "camera/base_impl.h"
#include "net/g_impl.h"
#include "net/g_pl.h"

namespace halvec {

class GDev;

class ImplGam : public BaseImpl {
public:
    ImplGam(std::shared_ptr<GDev> dev, Implcfg* store, std::int32_t bufSize);

    void DeletingDestructor(std::uint32_t flags) override;
    HRESULT StartCamera(std::uint32_t resolution) override;
    HRESULT StopCamera() override;
    // No still resolution switch: stills are frames of the stream.
    HRESULT StillCapture(std::uint32_t, bool, bool) override { return S_OK; }
    // A still read of its own does not exist: the grab fails at once.
    void GrabStillFrame(StillResult* result, void* processed, void* raw, std::uint32_t bits, os::Event* abort,
                        std::uint32_t width, std::uint32_t height, std::uint32_t sensorWidth,
                        std::uint32_t sensorHeight, std::uint32_t resolution) override;

    GImpl& transport() { return gimpl_; }
    GPl& controller() { return pl_; }

protected:
    virtual ~ImplGam();

private:
    // The engine's events, on its thread: a stream that ended for good ends the instance's
    // delivery as a lost device (or a grab error), as the USB grab does.
    void onEngineEvent(std::uint32_t code, std::int32_t argument);

    std::shared_ptr<GDev> dev_;
    GImpl gimpl_;
    GPl pl_;
};

}  // namespace halvec
