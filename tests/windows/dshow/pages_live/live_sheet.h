#pragma once
// The property sheet as a user meets it: halvec.ax registered and bound through the system
// device enumerator, streaming into a sample grabber, and its pages (or a pin's) shown by the
// system's property frame. The frame is modal, so a driver thread works it the way a user does,
// with mouse and keyboard messages, while the test thread sits in the frame's loop.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/com_ptr.h"
#include "frame_sink.h"
#include "stock_graph.h"

namespace halvec::test {

// Polls a condition until it holds or the time is up (the frame's thread does the work).
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 20000);

// What the driver thread does with an open frame: clicks, keys and text, as a user gives them.
class SheetDriver {
public:
    explicit SheetDriver(HWND frame) : frame_(frame) {}

    HWND frame() const { return frame_; }
    std::vector<std::wstring> TabTitles() const;
    // Clicks the tab and waits for its page to show.
    bool ShowTab(int index) const;
    // The shown page's dialog: the visible page window that holds a control of this id.
    HWND Page(int controlId) const;
    HWND Item(int controlId) const;
    // The frame's own buttons (OK, Cancel, Apply) by caption.
    HWND FrameButton(const wchar_t* caption) const;

    static void Click(HWND control);
    static void Key(HWND control, WPARAM key);
    static void Type(HWND edit, const std::wstring& text);
    static std::wstring Text(HWND control);
    static bool Checked(HWND button);
    static int SliderPos(HWND slider);

private:
    HWND frame_;
};

// A top-level dialog of a thread with this caption, once it is visible.
HWND WaitForDialog(DWORD threadId, const std::wstring& caption, DWORD timeoutMs = 20000);
// The text of a message box's message, and OK pressed on it.
std::wstring AnswerMessageBox(HWND box);

class LiveSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The attached simulated model, from HALVEC_SIM.
    static bool Color();

    // Binds the device, builds filter -> sample grabber -> null renderer at the smallest size.
    void BuildGraph();
    void ReleaseGraph();
    bool Run();
    void Stop();
    // This many frames have arrived since the call.
    bool WaitForFrames(int frames);
    // The size of the preview pin's connection.
    std::pair<LONG, LONG> ConnectedSize();
    // The number of presets the filter's camera holds.
    int Presets();

    // Shows the frame for the pages of an object (the filter or a pin) and runs the script on a
    // driver thread; returns when the script closed the frame.
    void RunSheet(IUnknown* object, const std::function<void(SheetDriver&)>& script);

    StockGraph graph_;
    FrameSink sink_;
    ComPtr<IFerrux> camera_;
    ComPtr<IPin> preview_;
    HWND owner_ = nullptr;
};

}  // namespace halvec::test
