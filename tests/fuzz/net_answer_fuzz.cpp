// A network camera's answers to the transport's commands: the open, EEPROM and flash reads in
// blocks, the reported values (temperature and the I/O-line reads) and the version texts. The
// manager's worker is played inline: each waited command is answered at once with an outcome
// and bytes from the input.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "net/g_dev.h"
#include "net/g_impl.h"
#include "net/g_mgr.h"
#include "transport/model_info.h"

using namespace halvec;

namespace {

// The outcomes a camera answers with.
const HRESULT kOutcomes[] = {S_OK, S_OK, S_OK, E_FAIL, E_INVALIDARG, E_NOTIMPL};

void serve(GDev& dev, FuzzedDataProvider& in)
{
    while (auto cmd = dev.takeCommand()) {
        if (!cmd->response)
            continue;
        const HRESULT outcome = kOutcomes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kOutcomes) - 1)];
        std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 4200));
        cmd->response->complete(outcome, [&] { cmd->data = std::move(bytes); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    FuzzedDataProvider in(data, size);
    auto dev = std::make_shared<GDev>();
    dev->info.modes.push_back(GMode{100, 80});
    dev->info.eepromSize = in.ConsumeIntegralInRange<std::uint32_t>(0, 8192);
    dev->info.flashPageSizes = {4096, 65536};
    dev->info.flashSize = in.ConsumeIntegralInRange<std::uint32_t>(0, 1u << 20);
    GMgr mgr;
    mgr.wakeSock = [&](char) { serve(*dev, in); };
    g_gmgr = &mgr;
    {
        ModelInfo model;
        model.res[0] = {8, 4};
        std::uint8_t curRes = 0;
        GImpl cam(dev, &model, nullptr, &curRes);
        cam.Open([] { return nullptr; }, [](FrontBuffer*, bool) {});

        std::vector<std::uint8_t> buffer(8192);
        const std::uint32_t address = in.ConsumeIntegralInRange<std::uint32_t>(0, 8192);
        const std::uint32_t length = in.ConsumeIntegralInRange<std::uint32_t>(0, 4096);
        const std::int32_t n = cam.ReadEEPROM(address, buffer.data(), length);
        HALVEC_FUZZ_CHECK(n < 0 || static_cast<std::uint32_t>(n) <= length);  // never more than asked for
        cam.Flash(in.ConsumeIntegralInRange<std::uint32_t>(0, 4), in.ConsumeIntegralInRange<std::uint32_t>(0, 70000),
                  in.ConsumeIntegralInRange<std::uint32_t>(0, 4096), buffer.data());
        std::int16_t temperature = 0;
        cam.GetTemperature(&temperature);
        for (std::uint32_t type : {1u, 3u, 9u, 21u, 47u, 53u}) {
            int out = 0;
            cam.Control(in.ConsumeIntegralInRange<std::uint32_t>(0, 3), type, 0, &out);
        }
        char text[64];
        cam.GetProductionDate(text);
        cam.GetFpgaVersion(text);
        CamStat stat{};
        cam.GetStat(&stat);
    }
    g_gmgr = nullptr;
    return 0;
}
