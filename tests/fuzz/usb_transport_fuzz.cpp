// The USB transport's reading of what a camera answers: the open (descriptor, key hand-over,
// handshake, ready word), the factory block, the name block, the version texts, EEPROM reads,
// a frame read from the bulk pipe and the frame trailers the models read from its end. The
// camera is a script behind the USB seam (usb_script.h), so every answer comes from the input.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "models/frame_trailer.h"
#include "os/event.h"
#include "transport/cusb.h"
#include "transport/model_info.h"
#include "transport/transport_clock.h"
#include "usb_script.h"

using namespace halvec;

namespace {

const char16_t kId[] = u"\\\\?\\usb#vid_35f1&pid_5100#fuzz#1";
// The frame read stays within two blocks of the grab, so one run covers the block logic and
// stays quick.
constexpr std::uint32_t kLongestFrame = kGrabBlockSize + 4096;
const TrailerRule* const kTrailers[] = {&kTrailer68,       &kTrailer68Tick100, &kTrailer68Tick118, &kTrailer20,
                                        &kTrailer68Unread, &kTrailer12,        &kTrailer4};

void readEverything(CUsb& usb, fuzz::UsbScript& script)
{
    std::vector<std::uint8_t> factory(kDefectBlockMax);
    const std::uint32_t got = usb.ReadDefect(factory.data());
    HALVEC_FUZZ_CHECK(got <= kDefectBlockMax);

    char name[kNameOutSize];
    if (usb.GetName(name) == S_OK)
        HALVEC_FUZZ_CHECK(std::memchr(name, 0, sizeof name) != nullptr);
    char version[kVersionTextSize];
    if (SUCCEEDED(usb.GetFwVersion(version)))
        HALVEC_FUZZ_CHECK(std::memchr(version, 0, sizeof version) != nullptr);
    if (SUCCEEDED(usb.GetHwVersion(version)))
        HALVEC_FUZZ_CHECK(std::memchr(version, 0, sizeof version) != nullptr);
    usb.GetRevision();

    const std::uint32_t address = script.number(0, kEepromSpace);
    const std::uint32_t length = script.number(0, 1024);
    std::vector<std::uint8_t> eeprom(length);
    const std::int32_t n = usb.ReadEEPROM(address, eeprom.data(), length);
    HALVEC_FUZZ_CHECK(n < 0 || static_cast<std::uint32_t>(n) <= length);

    const std::uint32_t frame = script.number(1, kLongestFrame);
    std::vector<std::uint8_t> buffer(CUsb::GrabCapacity(frame));
    os::Event stop(true, false);
    const int r = usb.UsbGrabFrame(buffer.data(), &stop, frame, 10, buffer.size());
    HALVEC_FUZZ_CHECK(r >= -3 && r <= 1);
    if (r == 1) {
        for (const TrailerRule* rule : kTrailers) {
            std::uint32_t sequence = 0;
            std::uint64_t microseconds = 0;
            parseFrameTrailer(buffer.data(), frame, *rule, &sequence, &microseconds);
        }
    }
}

// The protocol's pauses pass at once, and the key and handshake draws repeat, so one input always
// takes the same path.
void fixedClock()
{
    static const bool done = [] {
        transport_clock::setSleeper([](std::uint32_t) {});
        transport_clock::setSeedSource([] { return 0x5EED5EEDu; });
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::quietFullLogging();
    fixedClock();
    fuzz::UsbScript script(data, size);
    const auto backend = fuzz::makeScriptBackend(kId, script);
    UsbBackendRegistry::add(backend, 0);
    {
        std::uint8_t curRes = 0;
        ModelInfo info;
        info.flags = MF_ROI;
        info.previewCount = 1;
        info.res[0] = {640, 480};
        CUsb usb(&curRes, kGrabBlockSize, 1, &info, nullptr, kId);
        if (SUCCEEDED(usb.bOpenUSB())) {
            usb.HrOpen = S_OK;
            readEverything(usb, script);
        }
    }
    UsbBackendRegistry::remove(backend.get());
    return 0;
}
