#pragma once
// ImplUsb<Model, eSize>: one object that is the camera instance (BaseImpl), the model's transport
// (the model class on CUsb) and the model's pipeline controller (PlUsb<Model>). Built in this
// order and destroyed in reverse: controller, transport, instance. eSize is the front-buffer size
// of the model's largest frame.

#include <cstdint>
#include <new>

#include "camera/base_impl.h"
#include "models/pl_usb.h"

namespace halvec {

enum ESize : std::int32_t {
    kSizeVorkelA = 51896736,    // 2 x (6224 x 4169 + 512)
    kSizeVorkelBC = 22766592,   // 2 x (4096 x 2779 + 512)
    kSizeVorkelBV2 = 23192128,  // 2 x (4128 x 2809 + 512)
    kSizeVorkelBM = 91850208,   // 2 x (8176 x 5617 + 512)
    kSizeVorkelC = 18103168,    // 2 x (3008 x 3009 + 512)
    kSizePelmorFC = 49010272,   // 2 x (6064 x 4041 + 512)
    kSizeVorkelD = 39702144,    // 2 x (5440 x 3649 + 512)
    kSizeDranixEC = 16597504,   // 2 x (3840 x 2161 + 512)
};

template <class Model, ESize Size>
class ImplUsb : public BaseImpl {
public:
    ImplUsb(const char16_t* id, Implcfg* store, const ModelEntryInfo* info, std::uint32_t maxExposureUs)
        : BaseImpl(Size, info, store),
          // The resolution byte is the controller's, which is built after the model: naming it
          // here would reach into an object not yet constructed. It is handed over below.
          model_(nullptr, info, store, id),
          pl_(&model_, info, store, maxExposureUs)
    {
        model_.pCurRes = &pl_.resIndex;
        model_.control = &pl_;
        pCam = &model_;
        pUsb = &model_;
        pPlBase = &pl_;
        stillReadoutSwitch = kSwitchesReadout;
        FirstOpen();
    }

    void DeletingDestructor(std::uint32_t flags) override
    {
        if ((flags & 1) != 0)
            delete this;
        else
            this->~ImplUsb();
    }
    HRESULT StartCamera(std::uint32_t resolution) override
    {
        pl_.InitPipeLineStep1(resolution);
        return model_.StartSensor();
    }
    HRESULT StopCamera() override { return model_.StopSensor(); }
    // Models that read a still of another resolution switch their readout for it (and back);
    // on the others a still is read in the preview's readout.
    static constexpr bool kSwitchesReadout = requires(Model & m) { m.SwitchReadout(0u); };
    HRESULT StillCapture(std::uint32_t resolution, bool, bool) override
    {
        if constexpr (kSwitchesReadout)
            return model_.SwitchReadout(resolution);
        return S_OK;
    }
    // The still grab is the controller's still path.
    void GrabStillFrame(StillResult* result, void* processed, void* raw, std::uint32_t bits, os::Event* abort,
                        std::uint32_t width, std::uint32_t height, std::uint32_t sensorWidth,
                        std::uint32_t sensorHeight, std::uint32_t resolution) override
    {
        pl_.PlbGrabStillFrame(result, processed, raw, bits, abort, width, height, sensorWidth, sensorHeight,
                              resolution);
    }

    Model& model() { return model_; }
    PlUsb<Model>& controller() { return pl_; }

protected:
    // Virtual from here on: the deleting slot destroys the final class of the model.
    virtual ~ImplUsb()
    {
        // The transport's destructor closes the link; it must not reach the controller, which
        // is gone by then.
        model_.control = nullptr;
    }

private:
    Model model_;
    PlUsb<Model> pl_;
};

// The model factory of a camera class: the table entry's constructor of the whole camera.
template <class Impl, std::uint32_t MaxExposureUs>
BaseImpl* makeModel(const char16_t* id, Implcfg* store, const ModelEntryInfo* info)
{
    return new (std::nothrow) Impl(id, store, info, MaxExposureUs);
}

}  // namespace halvec
