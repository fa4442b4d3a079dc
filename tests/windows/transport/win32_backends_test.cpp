// The Windows back ends with no camera attached: every open fails with the system's error, the
// WinUSB library loads once, and nothing crashes.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "transport/cusb.h"
#include "transport/win32/winusb_api.h"

namespace halvec {
namespace {

// Without a device the path does not exist: the system's "not found" errors, not a crash.
bool isNotFound(HRESULT hr)
{
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
           hr == HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
}

TEST(Win32Backends, OpenWithoutADeviceFailsCleanly)
{
    for (const char16_t* id : {u"\\\\?\\usb#vid_35f1&pid_12b7#7&1a2b3c&0&1", u"0-12b7"}) {
        CUsb usb(nullptr, kGrabBlockSize, 1, nullptr, nullptr, id);
        const HRESULT handle = usb.OpenInternalHandle();
        EXPECT_TRUE(isNotFound(handle)) << std::hex << handle;
        EXPECT_FALSE(usb.IsOpen());
        const HRESULT open = usb.bOpenUSB();
        EXPECT_TRUE(isNotFound(open)) << std::hex << open;
        // Requests on the unopened transport send nothing.
        EXPECT_EQ(usb.WriteReg(0x1000, 1), E_UNEXPECTED);
        EXPECT_EQ(usb.ST4PlusGuideState(), 0);
        std::uint8_t buffer[16];
        EXPECT_EQ(usb.ReadPipe(2, buffer, sizeof buffer, nullptr), E_UNEXPECTED);
        std::vector<std::uint8_t> frame(CUsb::GrabCapacity(1000));
        EXPECT_EQ(usb.UsbGrabFrame(frame.data(), nullptr, 1000, 10, frame.size()), -1);
        usb.CloseUSB();
        usb.CloseInternalHandle();
    }
}

// Concurrent first uses load the library once and see the same complete table.
TEST(Win32Backends, WinUsbLoadsOnceWithAllFunctions)
{
    const WinUsbApi* seen[4] = {};
    UsbError errors[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[i] = WinUsbApi::get(&errors[i]); });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(errors[i], 0u);
        ASSERT_EQ(seen[i], seen[0]);
    }
    const WinUsbApi* api = seen[0];
    EXPECT_TRUE(api->Initialize && api->Free && api->GetOverlappedResult && api->AbortPipe && api->ResetPipe &&
                api->ControlTransfer && api->ReadPipe && api->WritePipe && api->SetPipePolicy && api->GetDescriptor);
}

}  // namespace
}  // namespace halvec
