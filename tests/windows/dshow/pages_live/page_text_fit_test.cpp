// Every caption of every page dialog of halvec.ax, in each of its languages, measured in the
// dialog's own font against the control that shows it: a text wider (or, wrapped, taller) than
// its control is cut on screen. The captions are translated as the pages translate them; the
// texts the pages write at run time are measured with their longest values.

#include <gtest/gtest.h>

#include "dshow_base/dshow_platform.h"

#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ui/mui_table.h"

using namespace halvec;

namespace {

std::wstring exeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/"));
}

// The language tables the DLL carries, by a language identifier that selects each.
struct Language {
    const char* name;
    std::uint16_t langId;
};
constexpr Language kLanguages[] = {
    {"EN", 0x0409},   {"BG", 0x0402}, {"CA", 0x0403}, {"DE", 0x0407}, {"ES", 0x040A}, {"FR", 0x040C}, {"HANS", 0x0804},
    {"HANT", 0x0404}, {"HU", 0x040E}, {"ID", 0x0421}, {"IT", 0x0410}, {"JA", 0x0411}, {"KO", 0x0412}, {"MS", 0x043E},
    {"PL", 0x0415},   {"PT", 0x0416}, {"RU", 0x0419}, {"TH", 0x041E}, {"TR", 0x041F}, {"UK", 0x0422},
};

// The page dialogs and the two modal dialogs the pages open.
constexpr int kDialogs[] = {1088, 1089, 1103, 1105, 1087, 123,  1092, 127, 120,  1086, 1097,
                            1096, 1094, 1100, 1102, 1095, 1104, 130,  128, 1085, 143,  144};

// Texts the pages write into controls at run time, at their widest: a translated format with
// its longest values.
struct RunTimeText {
    int control;
    std::function<std::wstring(const MuiTable&)> text;
};

std::wstring wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring translated(const MuiTable& table, const char16_t* english)
{
    const std::u16string* t = table.Translate(english);
    return wide(t ? *t : std::u16string(english));
}

const std::map<int, std::vector<RunTimeText>>& runTimeTexts()
{
    // The largest sensor size any model has labels the size buttons.
    static const auto sizeLabel = [](const MuiTable&) { return std::wstring(L"8176 * 5616"); };
    static const auto bits = [](const MuiTable& t) {
        std::wstring f = translated(t, u"%u Bits");
        const std::size_t at = f.find(L"%u");
        return at == std::wstring::npos ? f : f.replace(at, 2, L"16");
    };
    static const std::map<int, std::vector<RunTimeText>> texts = {
        {1088, {{1034, sizeLabel}}},
        {1089, {{1034, sizeLabel}, {1035, sizeLabel}}},
        {1087, {{1034, sizeLabel}, {1038, sizeLabel}}},
        {1092, {{1451, sizeLabel}, {1461, sizeLabel}}},
        {1097, {{1002, bits}, {1003, bits}}},
        {1100, {{1002, bits}, {1003, bits}}},
        {1102, {{1002, bits}, {1003, bits}}},
        {128,
         {{1450, [](const MuiTable& t) { return translated(t, u"Current Temperature") + L": -30.0"; }},
          {1454, [](const MuiTable& t) { return translated(t, u"Cooling Power") + L": 100.0"; }}}},
        {1104,
         {{1348, [](const MuiTable&) { return std::wstring(L"500"); }},
          {1352, [](const MuiTable&) { return std::wstring(L"500"); }}}},
        {120,
         {{1057, [](const MuiTable&) { return std::wstring(L"100.00"); }},
          {1059, [](const MuiTable&) { return std::wstring(L"7936"); }}}},
        {143, {{1446, [](const MuiTable& t) { return translated(t, u"Range") + L": [0.100, 3600000.000] ms"; }}}},
    };
    return texts;
}

INT_PTR CALLBACK quietDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

class PageTextFit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        module_ = LoadLibraryExW((exeFolder() + L"\\halvec.ax").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite()
    {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }

    static bool load(const char16_t* name, const char*& bytes, std::size_t& size)
    {
        HRSRC found = FindResourceW(module_, reinterpret_cast<const wchar_t*>(name), L"MUI");
        HGLOBAL loaded = found ? LoadResource(module_, found) : nullptr;
        bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
        size = found ? SizeofResource(module_, found) : 0;
        return bytes && size;
    }

    static inline HMODULE module_ = nullptr;
};

// How much room a control's text needs, in pixels; width 0 when the control shows no caption.
struct Need {
    LONG width = 0;
    LONG height = 0;
};

// The text measured as the control draws it: wrapped statics within their width, everything
// else on one line, plus the room the control keeps beside its text.
Need measure(HWND control, HDC dc, const std::wstring& text, const RECT& client)
{
    wchar_t cls[32] = {};
    GetClassNameW(control, cls, 32);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT r = {0, 0, client.right, 0};
    const std::wstring s = text;
    if (lstrcmpiW(cls, L"Static") == 0) {
        const LONG kind = style & SS_TYPEMASK;
        if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT && kind != SS_LEFTNOWORDWRAP && kind != SS_SIMPLE)
            return {};
        const bool wraps = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
        const UINT flags = DT_CALCRECT | DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE) |
                           ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
        DrawTextW(dc, s.c_str(), -1, &r, flags);
        return {r.right, r.bottom};
    }
    if (lstrcmpiW(cls, L"Button") != 0)
        return {};
    // The box, and the gap the button leaves between the box and its text.
    const LONG box = GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE) * 2;
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
    case BS_3STATE:
    case BS_AUTO3STATE:
        if (style & BS_MULTILINE) {
            r.right = client.right - box;
            DrawTextW(dc, s.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK);
        } else {
            DrawTextW(dc, s.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
        }
        return {r.right + box, r.bottom};
    default:
        break;
    }
    DrawTextW(dc, s.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
    switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX:
        // The caption sits in the frame line, inset from both corners.
        return {r.right + 2 * GetSystemMetrics(SM_CXDLGFRAME) * 3, 0};
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON:
        // The edges and the focus rectangle on both sides.
        return {r.right + 4 * GetSystemMetrics(SM_CXEDGE) + 4, r.bottom};
    default:
        return {};  // owner-drawn: the page paints it
    }
}

}  // namespace

TEST_F(PageTextFit, EveryCaptionFitsItsControlInEveryLanguage)
{
    ASSERT_NE(module_, nullptr) << "halvec.ax";
    HWND parent = CreateWindowExW(0, L"STATIC", L"fit", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!parent)
        GTEST_SKIP() << "no display for windows";
    std::ostringstream failures;
    int measured = 0;
    for (const Language& language : kLanguages) {
        MuiTable table;
        table.MuiInit(language.langId, &load);
        ASSERT_EQ(table.active(), language.langId != 0x0409) << language.name << " table";
        for (int id : kDialogs) {
            HWND dialog = CreateDialogParamW(module_, MAKEINTRESOURCEW(id), parent, &quietDialog, 0);
            ASSERT_NE(dialog, nullptr) << "dialog " << id;
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
            std::map<int, std::wstring> runTime;
            const auto found = runTimeTexts().find(id);
            if (found != runTimeTexts().end())
                for (const RunTimeText& t : found->second)
                    runTime[t.control] = t.text(table);
            for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
                const int controlId = GetDlgCtrlID(control);
                std::wstring text;
                if (runTime.count(controlId)) {
                    text = runTime[controlId];
                } else {
                    wchar_t caption[1024] = {};
                    GetWindowTextW(control, caption, 1024);
                    std::u16string localised;
                    const std::u16string english(caption, caption + lstrlenW(caption));
                    text = table.TranslateCaption(english, localised) ? wide(localised) : caption;
                }
                if (text.empty())
                    continue;
                RECT client = {};
                GetClientRect(control, &client);
                HDC dc = GetDC(control);
                HGDIOBJ old = SelectObject(dc, font);
                const Need need = measure(control, dc, text, client);
                SelectObject(dc, old);
                ReleaseDC(control, dc);
                if (need.width == 0)
                    continue;
                ++measured;
                if (need.width > client.right || need.height > client.bottom) {
                    std::string narrow;
                    for (wchar_t c : text)
                        narrow += c < 0x80 ? static_cast<char>(c) : '?';
                    failures << language.name << " dialog " << id << " control " << controlId << " \"" << narrow
                             << "\" needs " << need.width << "x" << need.height << ", has " << client.right << "x"
                             << client.bottom << "\n";
                }
            }
            DestroyWindow(dialog);
        }
    }
    DestroyWindow(parent);
    EXPECT_GT(measured, 0);
    EXPECT_EQ(failures.str(), "") << "texts cut by their controls";
}
