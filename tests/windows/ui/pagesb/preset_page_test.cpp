// The preset page on a camera's preset list: the rows and buttons, the list operations with
// their messages, the broadcast after a load, and the file export and import.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "page_camera.h"
#include "page_harness.h"

#include <commctrl.h>

#include "ui/win32/page_messages.h"
#include "ui/win32/preset_property_page.h"

using namespace halvec;

namespace {

constexpr int kList = 1005;
constexpr int kSave = 1112;
constexpr int kLoad = 1113;
constexpr int kOverwrite = 1114;
constexpr int kRename = 1120;
constexpr int kRemove = 1121;
constexpr int kUp = 1118;
constexpr int kDown = 1119;
constexpr int kExport = 1117;

PresetRecord Named(const char16_t* name)
{
    PresetRecord record = {};
    // copy() writes no terminator; stopping one unit short leaves the last zero of the cleared
    // record in place.
    std::u16string(name).copy(record.name, PresetRecord::kNameUnits - 1);
    return record;
}

// Holds the camera as a member, so it outlives the page, which TearDown releases before the
// fixture is destroyed. List row 0 is the factory record, so row r stands for camera.presets[r -
// 1].
class PresetPageTest : public test::PageHarness {
protected:
    // Reads what the list control shows, not what the camera holds: the texts of columns 0 and 1
    // joined by a space, as in "2 Moon".
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> names;
        const int count = static_cast<int>(SendMessageW(Item(kList), LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < count; ++r) {
            wchar_t index[16] = {};
            wchar_t name[256] = {};
            LVITEMW item = {};
            item.iSubItem = 0;
            item.pszText = index;
            item.cchTextMax = 16;
            SendMessageW(Item(kList), LVM_GETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
            item.iSubItem = 1;
            item.pszText = name;
            item.cchTextMax = 256;
            SendMessageW(Item(kList), LVM_GETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
            names.push_back(std::wstring(index) + L" " + name);
        }
        return names;
    }
    std::vector<std::u16string> CameraNames()
    {
        std::vector<std::u16string> names;
        for (const PresetRecord& r : camera.presets)
            names.push_back(r.name);
        return names;
    }
    // Item -1 addresses all rows, so the first message clears any earlier selection and the second
    // leaves exactly one row selected.
    void SelectRow(int row)
    {
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED;
        SendMessageW(Item(kList), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
        state.state = LVIS_SELECTED;
        SendMessageW(Item(kList), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    }
    // Sends the command straight to the dialog, so the page's handler runs even if the button is
    // disabled, which Click would not achieve. The call returns only after any modal box the
    // handler opened has been answered.
    void Press(int id) { SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    CPresetPropertyPage* Page() { return static_cast<CPresetPropertyPage*>(static_cast<IPropertyPage*>(page_.get())); }
    test::PageCamera camera;
};

TEST_F(PresetPageTest, RowsAndButtonStates)
{
    Open(&CPresetPropertyPage::CreateInstance, camera.Object());
    EXPECT_EQ(Names(), std::vector<std::wstring>{L"1 Factory Settings"});
    EXPECT_FALSE(Enabled(kExport));  // nothing to export
    EXPECT_FALSE(Enabled(kLoad));
    SelectRow(0);
    EXPECT_TRUE(Enabled(kLoad));
    EXPECT_FALSE(Enabled(kOverwrite));
    Press(kLoad);
    // The field starts at -2, so -1 shows that a load was really requested. It is row 0 minus one;
    // row 1 would give 0.
    EXPECT_EQ(camera.loaded, -1);  // the factory record

    // The list is changed behind the page's back, so the page is closed and opened again to fill
    // its rows from it.
    camera.presets = {Named(u"Moon")};
    Close();
    Open(&CPresetPropertyPage::CreateInstance, camera.Object());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"1 Factory Settings", L"2 Moon"}));
    EXPECT_TRUE(Enabled(kExport));
    SelectRow(1);
    for (int id : {kLoad, kOverwrite, kRename, kRemove})
        EXPECT_TRUE(Enabled(id)) << id;
    EXPECT_FALSE(Enabled(kUp));  // one record cannot move
    EXPECT_FALSE(Enabled(kDown));
}

TEST_F(PresetPageTest, SaveRenameMoveRemove)
{
    Open(&CPresetPropertyPage::CreateInstance, camera.Object());
    TypeNameNext(L"Deep sky");
    Press(kSave);
    TypeNameNext(L"Planets");
    Press(kSave);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"Deep sky", u"Planets"}));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"1 Factory Settings", L"2 Deep sky", L"3 Planets"}));

    TypeNameNext(L"Planets");  // a name in use
    Press(kSave);
    EXPECT_EQ(TakeMessageBoxes(), std::vector<std::wstring>{L"Same name exist."});
    // The refused save must not reach the camera: the count stays at two.
    EXPECT_EQ(camera.presets.size(), 2u);

    // Renaming to another record's name is taken.
    SelectRow(1);
    // Unlike saving, renaming does not refuse a duplicate, so both records end up with the same
    // name and no error box is expected.
    TypeNameNext(L"Planets");
    Press(kRename);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"Planets", u"Planets"}));
    EXPECT_EQ(Names()[1], L"2 Planets");

    SelectRow(2);
    Press(kOverwrite);
    // Row 2 is presets[1]. The two accepted saves were snapshots 1 and 2, and the refused save and
    // the rename took none, so the overwrite writes 3.
    EXPECT_EQ(camera.presets[1].settings[0], 3);  // a third snapshot

    // Up on the first record does nothing; Up on the second swaps and follows it.
    camera.presets[0] = Named(u"A");
    camera.presets[1] = Named(u"B");
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(kRemove + 1000, BN_CLICKED), 0);  // unknown button: nothing
    TypeNameNext(L"C");
    Press(kSave);
    SelectRow(1);
    Press(kUp);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    // Row 3 is the last record, C, so Down has nowhere to move it and the order stays A, B, C.
    SelectRow(3);
    Press(kDown);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    // Row 3 is still selected: C swaps with B and lands in presets[1], which is row 2 and reads "3
    // C".
    Press(kUp);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"A", u"C", u"B"}));
    EXPECT_EQ(Names()[2], L"3 C");
    EXPECT_TRUE(Enabled(kDown));  // the moved record stays selected
    // No new SelectRow is made: this works only because the selection followed C to row 2, and it
    // restores A, B, C.
    Press(kDown);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"A", u"B", u"C"}));

    // C is the selected record after the move, so row 2 is chosen explicitly to remove B.
    SelectRow(2);
    Press(kRemove);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"A", u"C"}));
    EXPECT_FALSE(Enabled(kRemove));  // nothing selected after the fill
}

TEST_F(PresetPageTest, LoadTellsTheOtherPagesOfTheSheet)
{
    // A sheet: the frame holds a tab host with the page and a second page.
    camera.presets = {Named(u"Moon")};
    // The sheet is built by hand because Open would put the page directly under parent_. Here the
    // page lies in host, and other is host's sibling. Without Open no timer runs, so a message box
    // in this test would not be answered.
    HWND host = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 500, 400, parent_, nullptr, nullptr, nullptr);
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, parent_, nullptr, nullptr, nullptr);
    HRESULT hr = S_OK;
    CUnknown* unknown = CPresetPropertyPage::CreateInstance(nullptr, &hr);
    ASSERT_EQ(unknown->NonDelegatingQueryInterface(IID_IPropertyPage, page_.putVoid()), S_OK);
    ASSERT_EQ(page_->SetPageSite(&site_), S_OK);
    IUnknown* objects[] = {camera.Object()};
    ASSERT_EQ(page_->SetObjects(1, objects), S_OK);
    RECT rect = {0, 0, 500, 400};
    ASSERT_EQ(page_->Activate(host, &rect, FALSE), S_OK);
    dialog_ = GetWindow(host, GW_CHILD);
    SelectRow(1);
    Press(kLoad);
    EXPECT_EQ(camera.loaded, 0);
    MSG msg;
    // PeekMessageW finds posted messages, not sent ones, so the broadcast has to be posted. The
    // page's own dialog is expected to receive it as well as the sibling.
    EXPECT_TRUE(PeekMessageW(&msg, other, kPresetLoaded, kPresetLoaded, PM_REMOVE));
    EXPECT_TRUE(PeekMessageW(&msg, dialog_, kPresetLoaded, kPresetLoaded, PM_REMOVE));
}

TEST_F(PresetPageTest, ExportAndImportAFile)
{
    camera.presets = {Named(u"Moon"), Named(u"Sun")};
    Open(&CPresetPropertyPage::CreateInstance, camera.Object());
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    // The temp path already ends in a backslash, and the process id keeps test runs at the same
    // time from sharing a file.
    const std::wstring path = std::wstring(dir) + L"pagesb_presets_" + std::to_wstring(GetCurrentProcessId()) + L".pgt";
    EXPECT_EQ(Page()->ExportTo(path.c_str()), 0);

    // With the list emptied, the names checked below can come only from the file.
    camera.presets.clear();
    EXPECT_EQ(Page()->ImportFrom(path.c_str()), 0);
    EXPECT_EQ(CameraNames(), (std::vector<std::u16string>{u"Moon", u"Sun"}));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"1 Factory Settings", L"2 Moon", L"3 Sun"}));
    EXPECT_TRUE(TakeMessageBoxes().empty());

    // A damaged file leaves the camera's list as it was.
    FILE* file = _wfopen(path.c_str(), L"r+b");
    ASSERT_NE(file, nullptr);
    // Opening with "r+b" keeps the rest of the file, so one byte at offset 200 is overwritten and
    // the length of a longer file is unchanged.
    std::fseek(file, 200, SEEK_SET);
    std::fputc(0x5A, file);
    std::fclose(file);
    EXPECT_EQ(Page()->ImportFrom(path.c_str()), -5);
    EXPECT_EQ(TakeMessageBoxes(), std::vector<std::wstring>{L"Bad file format."});
    EXPECT_EQ(camera.presets.size(), 2u);
    // Besides cleaning up, this makes the path a missing file for the next import, which must
    // answer -4 (cannot open) rather than -5 (bad content).
    DeleteFileW(path.c_str());

    EXPECT_EQ(Page()->ImportFrom(path.c_str()), -4);
    EXPECT_EQ(TakeMessageBoxes(), std::vector<std::wstring>{L"Failed to open file."});
    // Export creates its file, so a missing file would not make it fail; a folder that does not
    // exist does, with the same code and message as the import.
    const std::wstring nowhere = std::wstring(dir) + L"no_such_dir_pagesb\\x.pgt";
    EXPECT_EQ(Page()->ExportTo(nowhere.c_str()), -4);
    EXPECT_EQ(TakeMessageBoxes(), std::vector<std::wstring>{L"Failed to open file."});
}

}  // namespace
