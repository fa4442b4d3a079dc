// The exports that pulse-guide a telescope mount through an ST4 port without a filter graph:
// the port of a camera with one (opened for guiding only), else a HID guide adapter. One guide
// device at a time, process-wide; the guiding driver calls them from one thread at a time.
#include <memory>

#include "camera/device_enum.h"
#include "dshow/hid_guide_adapter.h"
#include "transport/cusb.h"
#include "transport/model_info.h"

using namespace halvec;

namespace {

std::unique_ptr<CUsb> g_pSt4Usb;
std::unique_ptr<HidGuideAdapter> g_pSt4Hid;

bool ConnectCamera()
{
    EnumEntry list[kEnumListSize];
    const std::uint32_t count = EnumDevices(list);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto* model = static_cast<const ModelInfo*>(list[i].model);
        if (!model || !(model->flags & MF_ST4))
            continue;
        // A bare transport: no model, no store, nothing to stream.
        auto usb = std::make_unique<CUsb>(nullptr, 0, 0, nullptr, nullptr, list[i].id);
        // A camera another program holds is skipped.
        if (SUCCEEDED(usb->OpenInternalHandle())) {
            g_pSt4Usb = std::move(usb);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int STDAPICALLTYPE AscomST4Connect(int on)
{
    if (!on) {
        if (g_pSt4Usb) {
            g_pSt4Usb->CloseInternalHandle();
            g_pSt4Usb.reset();
        } else {
            g_pSt4Hid.reset();
        }
        return 1;
    }
    if (g_pSt4Usb || g_pSt4Hid)
        return 1;
    if (ConnectCamera())
        return 1;
    g_pSt4Hid = HidGuideAdapter::Find();
    return g_pSt4Hid ? 1 : 0;
}

extern "C" int STDAPICALLTYPE AscomST4PlusGuide(unsigned direction, unsigned milliseconds)
{
    if (g_pSt4Usb)
        return g_pSt4Usb->ST4PlusGuide(direction, milliseconds);
    if (g_pSt4Hid)
        return g_pSt4Hid->Guide(direction, milliseconds);
    return 0;
}

extern "C" int STDAPICALLTYPE AscomST4PlusGuideState()
{
    if (g_pSt4Usb)
        return g_pSt4Usb->ST4PlusGuideState();
    if (g_pSt4Hid)
        return g_pSt4Hid->GuideState();
    return 0;
}
