#pragma once
// A CUsb on a scripted device whose control handler answers the open sequence (key hand-over,
// handshake) like a camera, so grab and pipe tests start from an open link.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scripted_usb.h"
#include "transport/cusb.h"
#include "transport/model_info.h"
#include "transport/scramble.h"

namespace halvec::test {

// The USB3 id form of a scripted device, and the kernel-driver form.
inline const std::u16string kScriptedInterfaceId = u"\\\\?\\usb#vid_35f1&pid_5100#scripted#1";
inline const std::u16string kScriptedDriverId = u"7-5100";

// Answers what the open needs; everything else succeeds with an empty reply.
inline UsbError scriptedCamera(HandshakeBlock& challenge, const UsbControlSetup& s, std::uint8_t* data,
                               std::uint32_t length, std::uint32_t* transferred)
{
    *transferred = 0;
    if (s.in && s.request == 0x16 && length >= 1) {
        data[0] = 8;
        *transferred = std::min<std::uint32_t>(length, 2);
    } else if (!s.in && s.request >= 0x41 && s.request <= 0x60 && length == kHandshakeLength) {
        std::memcpy(challenge.data(), data, kHandshakeLength);
        *transferred = length;
    } else if (s.in && s.request >= 0x61 && s.request <= 0x80 && length == kHandshakeLength) {
        const HandshakeBlock a = handshakeAnswer(challenge);
        std::memcpy(data, a.data(), kHandshakeLength);
        *transferred = length;
    } else if (!s.in) {
        *transferred = length;
    }
    return 0;
}

class OpenTransport {
public:
    explicit OpenTransport(const std::u16string& id = kScriptedInterfaceId, std::uint64_t flags = MF_ROI)
        : state(std::make_shared<ScriptedState>()), backend(std::make_shared<ScriptedBackend>(id, state))
    {
        info.flags = flags;
        info.previewCount = 1;
        info.res[0] = {640, 480};
        auto challenge = std::make_shared<HandshakeBlock>();
        state->control = [challenge](const UsbControlSetup& s, std::uint8_t* d, std::uint32_t l, std::uint32_t* t) {
            return scriptedCamera(*challenge, s, d, l, t);
        };
        UsbBackendRegistry::add(backend, 0);
        usb = std::make_unique<CUsb>(&curRes, kGrabBlockSize, 1, &info, nullptr, id.c_str());
    }
    ~OpenTransport()
    {
        usb.reset();
        UsbBackendRegistry::remove(backend.get());
    }
    HRESULT open()
    {
        const HRESULT hr = usb->bOpenUSB();
        if (SUCCEEDED(hr))
            usb->HrOpen = S_OK;
        return hr;
    }

    std::uint8_t curRes = 0;
    ModelInfo info;
    std::shared_ptr<ScriptedState> state;
    std::shared_ptr<ScriptedBackend> backend;
    std::unique_ptr<CUsb> usb;
};

}  // namespace halvec::test
