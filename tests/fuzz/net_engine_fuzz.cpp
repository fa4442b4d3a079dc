// The network receive engine's datagrams: stream packets (frame, packet number, packet count),
// the camera's control notices, cut and oversize datagrams, under the camera parameters that
// shape them (header size and offset, payload size, mode). Complete frames go on to the
// transport's frame copy with the camera's trailer items.
//
// Input: a parameter block (FuzzedDataProvider integers), then datagrams, each a length and
// its bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "camera_face/front_buffer.h"
#include "fuzz_support.h"
#include "net/g_dev.h"
#include "net/g_eng.h"
#include "net/g_impl.h"
#include "net/g_link.h"
#include "net/g_mgr.h"
#include "net/g_pkt.h"
#include "transport/model_info.h"

using namespace halvec;

namespace {

// Passes of the receive loop at most (every datagram takes one), and the passes that take no
// datagram (the wire is empty or the packet pool is), each of which sleeps a little.
constexpr int kMaxPasses = 512;
constexpr int kIdlePasses = 3;

class ScriptLink : public GLink {
public:
    explicit ScriptLink(FuzzedDataProvider& in) : in_(in) {}
    int recvStream(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t* error) override
    {
        if (in_.remaining_bytes() == 0) {
            *error = kNetWouldBlock;
            return -1;
        }
        const std::vector<std::uint8_t> d = in_.ConsumeBytes<std::uint8_t>(in_.ConsumeIntegral<std::uint16_t>());
        if (!d.empty())
            std::memcpy(buffer, d.data(), std::min<std::size_t>(d.size(), capacity));
        if (d.size() > capacity) {  // cut, as a datagram socket cuts it
            *error = kNetMsgSize;
            return -1;
        }
        return static_cast<int>(d.size());
    }
    void waitStreamReadable(std::uint32_t) override {}
    int sendStream(const std::uint8_t*, std::uint32_t length) override { return static_cast<int>(length); }
    int sendReply(const std::uint8_t* bytes, std::uint32_t length) override
    {
        HALVEC_FUZZ_CHECK(length == kCommandRecordLength);
        return static_cast<int>(length);
    }

private:
    FuzzedDataProvider& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    FuzzedDataProvider in(data, size);
    auto dev = std::make_shared<GDev>();
    dev->hdrSize = in.ConsumeIntegralInRange<std::int32_t>(0, 24);
    dev->maxPayload = in.ConsumeIntegralInRange<std::uint32_t>(0, 2000);
    dev->packetSize = in.ConsumeIntegralInRange<std::uint32_t>(0, 2000);
    dev->info.hdrOffset = in.ConsumeIntegralInRange<std::uint8_t>(0, 2);
    GMode mode;
    mode.width = in.ConsumeIntegralInRange<std::uint32_t>(0, 256);
    mode.height = in.ConsumeIntegralInRange<std::uint32_t>(0, 64);
    dev->info.modes.push_back(mode);
    dev->info.trailerLen = in.ConsumeIntegralInRange<std::uint32_t>(0, 128);
    for (int i = in.ConsumeIntegralInRange(0, 3); i > 0; --i)
        dev->info.trailerItems.push_back(
            GTrailerItem{in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::int16_t>()});
    const std::uint8_t wide = in.ConsumeBool() ? 1 : 0;

    // The transport's frame copy into a front buffer of the mode's size.
    ModelInfo model;
    model.res[0] = {mode.width, mode.height};
    std::uint8_t curRes = 0;
    GImpl cam(dev, &model, nullptr, &curRes);
    std::vector<std::uint8_t> storage(std::size_t{mode.width} * mode.height * 2 + 256);
    FrontBuffer buffer;
    buffer.alloc = buffer.data = storage.data();
    buffer.size = static_cast<std::uint32_t>(storage.size());
    buffer.format = wide ? 2 : 0;
    // The open command is answered at once, as the manager's worker would.
    GMgr mgr;
    mgr.wakeSock = [&](char) {
        while (auto cmd = dev->takeCommand())
            if (cmd->response)
                cmd->response->complete(S_OK, [] {});
    };
    g_gmgr = &mgr;
    cam.Open([&] { return &buffer; }, [](FrontBuffer*, bool) {});
    g_gmgr = nullptr;
    dev->onFrame = [&](GPkt* const* packets, std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i)
            HALVEC_FUZZ_CHECK(packets[i] != nullptr);
        cam.onframe(packets, count);
    };
    dev->onEvent = [&](std::uint32_t code, std::int32_t argument) { cam.onevent(code, argument); };

    setGLinkFactory([&in](const GDev&) { return std::make_unique<ScriptLink>(in); });
    {
        GEng engine(*dev, 0, wide, CamRect{});
        int idle = 0;
        for (int pass = 0; pass < kMaxPasses && idle <= kIdlePasses; ++pass) {
            const std::size_t before = in.remaining_bytes();
            if (!engine.pass())
                break;
            idle += in.remaining_bytes() == before ? 1 : 0;
        }
    }
    setGLinkFactory(nullptr);
    return 0;
}
