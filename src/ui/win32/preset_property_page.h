#pragma once
// The preset page: the camera's preset list on the page's own copy of the records, reloaded
// after every change; save, load, overwrite, rename, remove, reorder, and the list exported to
// or imported from a .pgt file.

#include <vector>

#include "preset/preset_record.h"
#include "ui/win32/mui_property_page.h"
#include "ui/win32/page_controls.h"

namespace halvec {

class CPresetPropertyPage : public CMuiPropertyPage {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The file steps after their file dialogs; each answers the preset result code and has
    // shown its message when it failed.
    int ImportFrom(const wchar_t* path);
    int ExportTo(const wchar_t* path);

private:
    template <class Page>
    friend CUnknown* CreatePageInstance(IUnknown* outer, HRESULT* result);
    explicit CPresetPropertyPage(IUnknown* outer);

    void Reload();
    // -1 selects nothing.
    void Fill(int row);
    void UpdateButtons(bool withExport);
    int SelectedRow() const;
    // Shows the code's message when it is an error; true when it was not.
    bool Report(int code);
    // Dialog 144: true with the edited name on OK.
    bool AskName(char16_t name[PresetRecord::kNameUnits]);
    bool AskPath(bool save, wchar_t* path, DWORD chars);
    void OnClick(int id);
    void MoveRecord(int from, int to);

    ComPtr<IFerruxPreset> m_pPreset;
    std::vector<PresetRecord> m_records;
    char16_t m_listName[64] = {};
};

}  // namespace halvec
