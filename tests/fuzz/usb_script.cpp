/*
 * Turns a fuzz input into the behaviour of a USB camera. The backend matches one device id and
 * opens devices that pass descriptor, control and read requests on to a shared UsbScript. Each
 * request uses up script bytes, so an answer depends on the requests made before it. The handshake
 * spans two control requests: the challenge written by the host is kept, and the answer is
 * computed from it when the host reads it. Backend and devices hold only a reference to the
 * script, which must outlive them.
 */
#include "usb_script.h"

#include <algorithm>
#include <cstring>

#include "os/event.h"
#include "os/hresult.h"

namespace halvec::fuzz {
namespace {

// The failures a camera or its cable produce, as the seam reports them.
constexpr UsbError kFailures[] = {31, 121, 995, 22, 5, 1167};
// Requests of the open: the ready word, and the ranges of the handshake's challenge and answer.
constexpr std::uint8_t kReadyRequest = 0x16;
constexpr std::uint8_t kChallengeFirst = 0x41, kChallengeLast = 0x60;
constexpr std::uint8_t kAnswerFirst = 0x61, kAnswerLast = 0x80;

// Carries the outcome of a read from submit(), which decides it, to transferResult(), which
// reports it.
class ScriptTransfer : public UsbTransfer {
public:
    os::Event& completion() override { return done; }
    os::Event done{true, false};
    UsbError result = 0;
    std::uint32_t bytes = 0;
};

class ScriptDevice : public UsbDevice {
public:
    explicit ScriptDevice(UsbScript& s) : script_(s) {}
    UsbError initialize(std::uint8_t) override { return 0; }
    UsbError readDeviceDescriptor(UsbDeviceDescriptor& out) override { return script_.descriptor(out); }
    UsbError controlTransfer(const UsbControlSetup& setup, void* data, std::uint32_t length, std::uint32_t* transferred,
                             std::uint32_t) override
    {
        return script_.control(setup, static_cast<std::uint8_t*>(data), length, transferred);
    }
    std::unique_ptr<UsbTransfer> createTransfer() override { return std::make_unique<ScriptTransfer>(); }
    // The buffer is filled and the event set before this returns, yet the result is always
    // "pending", so the caller goes through its asynchronous path. A scripted failure therefore
    // shows up in transferResult() and not here.
    UsbError submit(UsbTransfer& t, void* buffer, std::uint32_t length)
    {
        // The cast holds because createTransfer() makes no other type.
        auto& st = static_cast<ScriptTransfer&>(t);
        st.result = script_.read(static_cast<std::uint8_t*>(buffer), length, &st.bytes);
        st.done.set();
        return static_cast<UsbError>(ERROR_IO_PENDING);
    }
    UsbError submitBulkRead(UsbTransfer& t, std::uint8_t, void* buffer, std::uint32_t length) override
    {
        return submit(t, buffer, length);
    }
    UsbError submitPipeRead(UsbTransfer& t, std::uint8_t, void* buffer, std::uint32_t length) override
    {
        return submit(t, buffer, length);
    }
    UsbError transferResult(UsbTransfer& t, bool, std::uint32_t* transferred) override
    {
        auto& st = static_cast<ScriptTransfer&>(t);
        *transferred = st.bytes;
        return st.result;
    }
    // Nothing is left to cancel, since submit() has already finished the read.
    void cancelTransfer(UsbTransfer&) override {}
    // Uses no script bytes: a write is taken whole until the script is spent, and then fails with
    // nothing transferred.
    UsbError writePipe(std::uint8_t, const void*, std::uint32_t length, std::uint32_t* transferred) override
    {
        *transferred = script_.spent() ? 0 : length;
        return script_.spent() ? 31 : 0;
    }
    UsbError abortPipe(std::uint8_t) override { return 0; }
    UsbError resetPipe(std::uint8_t) override { return 0; }
    UsbError queryDeviceGone(bool& gone) override
    {
        gone = script_.spent();
        return 0;
    }

private:
    UsbScript& script_;
};

class ScriptBackend : public UsbBackend {
public:
    ScriptBackend(std::u16string id, UsbScript& s) : id_(std::move(id)), script_(s) {}
    // The whole id must match exactly, including case.
    bool claims(const UsbOpenRequest& r) const override { return r.deviceId == id_; }
    UsbError open(const UsbOpenRequest&, std::unique_ptr<UsbDevice>& device) override
    {
        device = std::make_unique<ScriptDevice>(script_);
        return 0;
    }

private:
    std::u16string id_;
    UsbScript& script_;
};

}  // namespace

std::uint32_t UsbScript::number(std::uint32_t lo, std::uint32_t hi) { return in_.ConsumeIntegralInRange(lo, hi); }

UsbError UsbScript::descriptor(UsbDeviceDescriptor& out)
{
    out = UsbDeviceDescriptor{18, 1, 0x0300, 0, 0, 0, 9, 0x35F1, 0x5100, 0x0100, 0, 0, 0, 1};
    // The protocol generation: the legacy protocol below 0x100.
    if (in_.ConsumeBool())
        out.bcdDevice = 0x0050;
    return 0;
}

UsbError UsbScript::control(const UsbControlSetup& s, std::uint8_t* data, std::uint32_t length,
                            std::uint32_t* transferred)
{
    *transferred = 0;
    // Must come before the choice is drawn. An empty provider yields 0, and choice 0 is the
    // well-behaved camera, which would then go on answering without end.
    if (spent())
        return kFailures[0];
    switch (in_.ConsumeIntegral<std::uint8_t>() % 3) {
    case 1: {
        const std::uint32_t n = number(0, length);
        if (s.in && data)
            in_.ConsumeData(data, n);
        *transferred = n;
        return 0;
    }
    case 2:
        // The range includes both ends, hence the size minus one.
        return kFailures[number(0, std::size(kFailures) - 1)];
    default:
        break;
    }
    // A request without a data stage succeeds with zero bytes transferred.
    if (!data || length == 0) {
        return 0;
    } else if (s.in && s.request == kReadyRequest) {
        // The answer is at most two bytes, 8 and then 0, even for a larger buffer; a one-byte
        // buffer gets only the 8.
        std::memset(data, 0, length);
        data[0] = 8;
        *transferred = std::min<std::uint32_t>(length, 2);
    } else if (!s.in && s.request >= kChallengeFirst && s.request <= kChallengeLast && length == kHandshakeLength) {
        // The length test in the condition keeps this copy within the fixed-size block. A
        // challenge of another length falls through to the last branch, where it is accepted but
        // not kept.
        std::memcpy(challenge_.data(), data, kHandshakeLength);
        *transferred = length;
    } else if (s.in && s.request >= kAnswerFirst && s.request <= kAnswerLast && length == kHandshakeLength) {
        // Uses the latest challenge stored, or the zero-initialised block if the host has sent
        // none.
        const HandshakeBlock a = handshakeAnswer(challenge_);
        std::memcpy(data, a.data(), kHandshakeLength);
        *transferred = length;
    } else if (s.in) {
        // ConsumeData copies only what the script still has, while the full length is reported;
        // clearing first gives the remainder a fixed value.
        std::memset(data, 0, length);
        in_.ConsumeData(data, length);
        *transferred = length;
    } else {
        *transferred = length;
    }
    return 0;
}

UsbError UsbScript::read(std::uint8_t* buffer, std::uint32_t length, std::uint32_t* transferred)
{
    *transferred = 0;
    if (spent())
        return kFailures[0];
    // The byte wraps over four outcomes, so 6 means a failure and 7 a zero-length packet.
    switch (in_.ConsumeIntegral<std::uint8_t>() % 4) {
    case 0:
        std::memset(buffer, 0, length);
        in_.ConsumeData(buffer, length);
        *transferred = length;
        return 0;
    case 1: {
        const std::uint32_t n = number(0, length);
        // Only the n bytes reported are written; the rest of the caller's buffer keeps its
        // content.
        std::memset(buffer, 0, n);
        in_.ConsumeData(buffer, n);
        *transferred = n;
        return 0;
    }
    case 2:
        return kFailures[number(0, std::size(kFailures) - 1)];
    default:
        return 0;
    }
}

std::shared_ptr<UsbBackend> makeScriptBackend(std::u16string id, UsbScript& script)
{
    return std::make_shared<ScriptBackend>(std::move(id), script);
}

}  // namespace halvec::fuzz
