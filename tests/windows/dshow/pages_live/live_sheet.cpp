/*
 * Finds and works a modal property frame from a second thread, and supplies the fixture that puts
 * a streaming graph behind it. Window searches run as enumeration callbacks, which WaitUntil
 * repeats until something turns up or time runs out. RunSheet ties the halves together: the test
 * thread blocks in the frame's message loop while the driver thread runs the script, mostly
 * through sent messages that the test thread answers. A graph must be built before a sheet is
 * shown, and released before it is built again.
 */
#include "live_sheet.h"

#include <commctrl.h>
#include <olectl.h>

#include "device_test_support.h"
#include "dshow_base/media_type.h"
#include "dshow/c_camera.h"

namespace halvec::test {

namespace {

constexpr DWORD kPollMs = 10;
// How long a control may take to show before a search gives up (controls that never come, such
// as the colour switches of a monochrome camera, cost this once).
constexpr DWORD kControlWaitMs = 3000;
// The camera settings the suite changes, removed before and after it so no run sees another's.
constexpr const wchar_t* kSettingsKeys[] = {L"Software\\Korvanta\\dshow\\ZK-710C",
                                            L"Software\\Korvanta\\dshow\\ZK-710M"};
// The simulated boards' smallest preview resolution keeps frames small under the emulator.
constexpr std::uint32_t kSmallIndex = 2;
// Generous: the emulator renders the simulated frames on the CPU.
constexpr DWORD kFrameTimeoutMs = 180000;

std::wstring className(HWND window)
{
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

struct DialogSearch {
    std::wstring caption;
    HWND found = nullptr;
};

// Enumeration callback that returns TRUE to go on and FALSE to stop at the first match. #32770 is
// the window class of system dialogs, message boxes included.
BOOL CALLBACK findDialog(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<DialogSearch*>(param);
    if (className(window) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    if (SheetDriver::Text(window) != search->caption)
        return TRUE;
    search->found = window;
    return FALSE;
}

// A non-null caption takes precedence and the id is then ignored.
struct ControlSearch {
    int id;
    const wchar_t* caption;
    HWND found = nullptr;
};

BOOL CALLBACK findControl(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<ControlSearch*>(param);
    // A control under a hidden parent counts as invisible too, so pages behind the current tab are
    // passed over. This matters because pages reuse ids: 1044 is an edit on both the Histogram and
    // Cooling pages.
    if (!IsWindowVisible(window))
        return TRUE;
    if (search->caption ? SheetDriver::Text(window) != search->caption : GetDlgCtrlID(window) != search->id)
        return TRUE;
    search->found = window;
    return FALSE;
}

// The property frame: a visible dialog of the thread with a tab control.
BOOL CALLBACK findFrame(HWND window, LPARAM param)
{
    if (className(window) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    // The tab control tells the frame from a message box, which has the same class.
    if (!FindWindowExW(window, nullptr, WC_TABCONTROLW, nullptr))
        return TRUE;
    *reinterpret_cast<HWND*>(param) = window;
    return FALSE;
}

BOOL CALLBACK cancelDialog(HWND window, LPARAM)
{
    // A window disabled by its modal child is skipped, so the child goes first and its owner on a
    // later pass. Posting keeps the driver from blocking while the dialog closes.
    if (className(window) == L"#32770" && IsWindowVisible(window) && IsWindowEnabled(window))
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return TRUE;
}

BOOL CALLBACK findStatic(HWND window, LPARAM param)
{
    // A message box's icon is a static as well, but without text, so the first one with text is
    // the message.
    if (className(window) != L"Static" || SheetDriver::Text(window).empty())
        return TRUE;
    *reinterpret_cast<std::wstring*>(param) = SheetDriver::Text(window);
    return FALSE;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 gives 32
        // ms. The time is checked only between calls, so a condition that blocks extends the wait.
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(kPollMs);
    }
    return true;
}

std::vector<std::wstring> SheetDriver::TabTitles() const
{
    std::vector<std::wstring> titles;
    HWND tabs = FindWindowExW(frame_, nullptr, WC_TABCONTROLW, nullptr);
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(tabs, TCM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

bool SheetDriver::ShowTab(int index) const
{
    HWND tabs = FindWindowExW(frame_, nullptr, WC_TABCONTROLW, nullptr);
    RECT item = {};
    // Fails for an index without a tab. Otherwise the click lands in the tab's middle: edges 10
    // and 70 give x = 40.
    if (!SendMessageW(tabs, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(&item)))
        return false;
    const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
    SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(tabs, WM_LBUTTONUP, 0, at);
    return WaitUntil([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == index; });
}

// Returns the control's direct parent, or null once Item's wait has run out.
HWND SheetDriver::Page(int controlId) const
{
    HWND control = Item(controlId);
    return control ? GetParent(control) : nullptr;
}

HWND SheetDriver::Item(int controlId) const
{
    ControlSearch search{controlId, nullptr};
    // A page just selected may still be on its way.
    WaitUntil(
        [&] {
            EnumChildWindows(frame_, &findControl, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        kControlWaitMs);
    return search.found;
}

// Makes a single pass without waiting, over page controls as well as the frame's own, and takes
// the first visible exact match.
HWND SheetDriver::FrameButton(const wchar_t* caption) const
{
    ControlSearch search{0, caption};
    EnumChildWindows(frame_, &findControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Sent, so it returns only when the control has handled the click. A button that opens a modal
// dialog would hold the caller here until that dialog closes; for those, post BM_CLICK instead.
void SheetDriver::Click(HWND control)
{
    RECT r = {};
    GetClientRect(control, &r);
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(control, WM_LBUTTONUP, 0, at);
}

// A sent key bypasses the message loop and its dialog key handling, so Enter reaches the control
// itself instead of pressing the default button.
void SheetDriver::Key(HWND control, WPARAM key)
{
    SendMessageW(control, WM_KEYDOWN, key, 1);
    SendMessageW(control, WM_KEYUP, key, 0xC0000001);
}

void SheetDriver::Type(HWND edit, const std::wstring& text)
{
    // Select all, then type over it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // The first character replaces the selection; an empty text therefore leaves the old content
    // in place, selected.
    for (wchar_t c : text)
        SendMessageW(edit, WM_CHAR, c, 1);
}

std::wstring SheetDriver::Text(HWND control)
{
    wchar_t text[1024] = {};
    // Across threads: WM_GETTEXT, which the window's thread answers.
    SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

bool SheetDriver::Checked(HWND button) { return SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

int SheetDriver::SliderPos(HWND slider) { return static_cast<int>(SendMessageW(slider, TBM_GETPOS, 0, 0)); }

HWND WaitForDialog(DWORD threadId, const std::wstring& caption, DWORD timeoutMs)
{
    DialogSearch search{caption};
    WaitUntil(
        [&] {
            EnumThreadWindows(threadId, &findDialog, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeoutMs);
    return search.found;
}

// Reads the text first, since it goes with the box, then waits for the box to vanish so that the
// next step finds its owner enabled again.
std::wstring AnswerMessageBox(HWND box)
{
    std::wstring text;
    EnumChildWindows(box, &findStatic, reinterpret_cast<LPARAM>(&text));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    WaitUntil([&] { return !IsWindow(box); });
    return text;
}

void LiveSheet::SetUpTestSuite()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // A key that does not exist is no error here, so the results are ignored.
    for (const wchar_t* key : kSettingsKeys)
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
    ASSERT_EQ(RegisterServer(ExeFolder() + L"\\halvec.ax", false), 0);
}

void LiveSheet::TearDownTestSuite()
{
    RegisterServer(ExeFolder() + L"\\halvec.ax", true);
    for (const wchar_t* key : kSettingsKeys)
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
    CoUninitialize();
}

bool LiveSheet::Color()
{
    char value[64] = {};
    GetEnvironmentVariableA("HALVEC_SIM", value, sizeof(value));
    return std::string(value) == "12b7";
}

// A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
// hence its check of owner_.
void LiveSheet::SetUp()
{
    char sim[64] = {};
    if (GetEnvironmentVariableA("HALVEC_SIM", sim, sizeof(sim)) == 0)
        GTEST_SKIP() << "needs HALVEC_SIM";
    owner_ = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!owner_)
        GTEST_SKIP() << "no display for windows";
    BuildGraph();
}

void LiveSheet::TearDown()
{
    ReleaseGraph();
    if (owner_)
        DestroyWindow(owner_);
}

void LiveSheet::BuildGraph()
{
    ASSERT_EQ(graph_.Open(kFilterName), S_OK);
    camera_ = graph_.Face<IFerrux>(IID_IFerrux);
    ASSERT_TRUE(camera_);
    ASSERT_EQ(graph_.Filter()->FindPin(L"Preview", preview_.put()), S_OK);
    // Set before rendering, so that the pins connect at the small size from the start.
    ASSERT_EQ(camera_->SetRes(kSmallIndex), S_OK);
    ASSERT_EQ(graph_.Render(&sink_), S_OK);
}

// The pin and camera references keep the filter alive, so they are dropped before the graph is
// released; a later BuildGraph can then open the camera anew.
void LiveSheet::ReleaseGraph()
{
    graph_.Stop();
    preview_.reset();
    camera_.reset();
    graph_.Release();
}

bool LiveSheet::Run() { return SUCCEEDED(graph_.Run()); }

void LiveSheet::Stop() { graph_.Stop(); }

bool LiveSheet::WaitForFrames(int frames)
{
    // Counts from the frames already there: with 5 received, asking for 2 waits for the seventh.
    return sink_.WaitFor(sink_.Count() + frames, graph_.Events(), kFrameTimeoutMs);
}

// Gives 0 x 0 when the pin is unconnected or the format has no bitmap header. The size is copied
// out before the media type is freed, because the header lies inside its format block.
std::pair<LONG, LONG> LiveSheet::ConnectedSize()
{
    AM_MEDIA_TYPE mt = {};
    if (FAILED(preview_->ConnectionMediaType(&mt)))
        return {0, 0};
    const BITMAPINFOHEADER* header = VideoBitmapHeader(mt);
    const std::pair<LONG, LONG> size = header ? std::make_pair(header->biWidth, header->biHeight)
                                              : std::make_pair(0L, 0L);
    FreeMediaType(mt);
    return size;
}

int LiveSheet::Presets()
{
    ComPtr<IFerruxPreset> presets = graph_.Face<IFerruxPreset>(IID_IFerruxPreset);
    // -1 means the interface is missing, as distinct from a camera with 0 presets.
    return presets ? presets->get_PresetCount() : -1;
}

void LiveSheet::RunSheet(IUnknown* object, const std::function<void(SheetDriver&)>& script)
{
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(object->QueryInterface(IID_ISpecifyPropertyPages, specify.putVoid()), S_OK);
    CAUUID pages = {};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    // Taken on the test thread, which will own the frame; inside the driver the call would name
    // the wrong thread.
    const DWORD sheetThread = GetCurrentThreadId();
    // Started before the frame opens, because OleCreatePropertyFrame returns only after it closes.
    // The assertions that can leave early all stand above this point, so a running thread is
    // always joined. Capturing by reference relies on that join.
    std::thread driver([&] {
        HWND frame = nullptr;
        WaitUntil([&] {
            EnumThreadWindows(sheetThread, &findFrame, reinterpret_cast<LPARAM>(&frame));
            return frame != nullptr;
        });
        if (!frame) {
            ADD_FAILURE() << "the property frame did not open";
            return;
        }
        SheetDriver sheet(frame);
        // A failed ASSERT in the script leaves only the script; the closing loop below still runs
        // and frees the test thread.
        script(sheet);
        // Whatever the script left open (a message box, a modal dialog, the frame) is cancelled,
        // innermost first, until the frame has gone.
        const bool closed = WaitUntil([&] {
            EnumThreadWindows(sheetThread, &cancelDialog, 0);
            return !IsWindow(frame);
        });
        EXPECT_TRUE(closed) << "the property frame did not close";
    });
    IUnknown* objects[] = {object};
    const HRESULT hr = OleCreatePropertyFrame(owner_, 0, 0, L"Halvec", 1, objects, pages.cElems, pages.pElems, 0x0409,
                                              0, nullptr);
    driver.join();
    // GetPages allocated the array for the caller, and the frame needs it until it returns. The
    // result is checked last, after the cleanup.
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(hr, S_OK);
}

}  // namespace halvec::test
