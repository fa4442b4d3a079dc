/*
 * Shows the camera's presets in a two-column list and lets the user save, load, overwrite, rename,
 * remove, reorder, import and export them. Row 0 is the factory settings and row r shows
 * m_records[r - 1]. Reload copies the presets into m_records; renaming, removing and moving change
 * that copy and write it back whole with put_Presets, while Fill reads it again and rebuilds the
 * rows. Button clicks pass from OnReceiveMessage to OnClick, and Report shows a message for a
 * negative result code.
 */
#include "ui/win32/preset_property_page.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "preset/pgt_file.h"
#include "ui/win32/mui.h"
#include "ui/win32/page_messages.h"
#include "ui/win32/page_number.h"

namespace halvec {

namespace {

constexpr int kDialogId = 1085;
constexpr int kTitleId = 118;
constexpr int kList = 1005;
constexpr int kSave = 1112;
constexpr int kLoad = 1113;
constexpr int kOverwrite = 1114;
constexpr int kRename = 1120;
constexpr int kRemove = 1121;
constexpr int kUp = 1118;
constexpr int kDown = 1119;
constexpr int kExport = 1117;
constexpr int kImport = 1116;
constexpr int kNameDialogId = 144;
constexpr int kNameEdit = 1044;
constexpr DWORD kPathChars = MAX_PATH * 4;

// Each text is both the translation key and the format of the message box, so a percent sign in
// one would be read as a conversion.
const wchar_t* CodeText(int code)
{
    switch (code) {
    case kPresetEmptyName:
        return L"Name cannot be empty.";
    case kPresetSameName:
        return L"Same name exist.";
    case kPresetOpenFailed:
        return L"Failed to open file.";
    case kPresetBadFormat:
        return L"Bad file format.";
    case kPresetModelMismatch:
        return L"Camera model mismatch.";
    case kPresetUsbMismatch:
        return L"USB version mismatch.";
    case kPresetModeMismatch:
        return L"Mode mismatch.";
    default:
        return L"Generic error.";
    }
}

// Points at the caller's buffer of kNameUnits units, which supplies the initial text and is
// overwritten only on OK.
struct NameDialog {
    char16_t* name;
};

INT_PTR CALLBACK NameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        // WM_COMMAND does not carry the state pointer, so it is kept in the dialog's user slot for
        // the OK branch.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        MuiTranslateWindow(dialog);
        EnumChildWindows(dialog, &MuiEnumChildProc, 0);
        auto* state = reinterpret_cast<NameDialog*>(lParam);
        // The limit leaves one unit for the terminator, so 127 characters can be typed into the
        // 128-unit field.
        SendDlgItemMessageW(dialog, kNameEdit, EM_LIMITTEXT, PresetRecord::kNameUnits - 1, 0);
        SetDlgItemTextW(dialog, kNameEdit, reinterpret_cast<const wchar_t*>(state->name));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* state = reinterpret_cast<NameDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
            // The name field holds 128 units with its terminator.
            wchar_t text[PresetRecord::kNameUnits] = {};
            GetDlgItemTextW(dialog, kNameEdit, text, PresetRecord::kNameUnits);
            // An empty name keeps the dialog open.
            if (!text[0])
                return TRUE;
            // The whole field is copied, including the zeros behind the text, so nothing of a
            // longer old name is left in the record.
            std::memcpy(state->name, text, sizeof(text));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

void SetRowText(HWND list, int row, int column, const wchar_t* text)
{
    LVITEMW item = {};
    item.iSubItem = column;
    // The list view only reads the text for this message, which is why the const can be cast away.
    item.pszText = const_cast<wchar_t*>(text);
    SendMessageW(list, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
}

}  // namespace

CPresetPropertyPage::CPresetPropertyPage(IUnknown* outer)
    : CMuiPropertyPage(L"HalvecPreset", outer, kDialogId, kTitleId)
{
}

CUnknown* WINAPI CPresetPropertyPage::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return CreatePageInstance<CPresetPropertyPage>(outer, result);
}

HRESULT CPresetPropertyPage::OnConnect(IUnknown* object)
{
    const HRESULT hr = CMuiPropertyPage::OnConnect(object);
    if (FAILED(hr))
        return hr;
    ComPtr<IFerruxPreset> preset;
    if (FAILED(object->QueryInterface(IID_IFerruxPreset, preset.putVoid())))
        return E_NOINTERFACE;
    if (!preset)
        return E_FAIL;
    m_pPreset = std::move(preset);
    std::memset(m_listName, 0, sizeof(m_listName));
    m_pPreset->get_PresetHeaderName(m_listName);
    // Ends the text even if the name fills the field.
    m_listName[63] = u'\0';
    // Reload touches only m_records, so it can run here before the page has a window.
    Reload();
    m_bActive = false;
    return S_OK;
}

HRESULT CPresetPropertyPage::OnDisconnect()
{
    m_pPreset.reset();
    return CMuiPropertyPage::OnDisconnect();
}

HRESULT CPresetPropertyPage::OnActivate()
{
    Localise();
    m_bActive = true;
    HWND list = GetDlgItem(m_hwnd, kList);
    RECT client = {};
    GetClientRect(list, &client);
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = ScaleForDpi(50);
    column.pszText = const_cast<wchar_t*>(MuiTranslate(m_langId, L"Index"));
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // Takes the index column and a small margin off the list's width: at 96 DPI, a client width of
    // 400 gives columns of 50 and 340 and leaves 10 spare.
    column.cx = client.right - ScaleForDpi(60);
    column.pszText = const_cast<wchar_t*>(MuiTranslate(m_langId, L"Name"));
    SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&column));
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    // No row is selected at first, so only the export button may be enabled among those
    // UpdateButtons handles.
    Fill(-1);
    return S_OK;
}

void CPresetPropertyPage::Reload()
{
    m_records.clear();
    const int count = m_pPreset->get_PresetCount();
    for (int i = 0; i < count; ++i) {
        PresetRecord record = {};
        if (SUCCEEDED(m_pPreset->get_Preset(i, &record))) {
            record.name[PresetRecord::kNameUnits - 1] = u'\0';  // shown as text
            m_records.push_back(record);
        }
    }
}

// Rebuilds the list from the camera's presets and then selects the given row; -1 selects nothing.
// Any earlier selection is lost with the old rows, so callers pass the row they want to keep.
void CPresetPropertyPage::Fill(int row)
{
    Reload();
    HWND list = GetDlgItem(m_hwnd, kList);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // The bound is inclusive because of the factory row: two records give rows 0 to 2, numbered 1
    // to 3 on screen.
    for (int r = 0; r <= static_cast<int>(m_records.size()); ++r) {
        wchar_t index[16];
        FormatPageNumber(index, 16, L"%u", static_cast<unsigned>(r + 1));
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = index;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        SetRowText(list, r, 1,
                   r == 0 ? MuiTranslate(m_langId, L"Factory Settings")
                          : reinterpret_cast<const wchar_t*>(m_records[r - 1].name));
    }
    if (row >= 0) {
        LVITEMW state = {};
        // The mask names the bits to change and the state gives their values; both are needed to
        // select the row and move the focus to it.
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
    }
    UpdateButtons(true);
}

// Gives the selected row, or -1 when there is none or more than one, so callers need a single
// test.
int CPresetPropertyPage::SelectedRow() const
{
    HWND list = GetDlgItem(m_hwnd, kList);
    if (SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) != 1)
        return -1;
    // Starting from -1 makes the search include row 0.
    return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Loading works for every row, the factory one included; overwriting, renaming and removing need a
// record, and moving needs at least two. Export depends on the number of records alone, which a
// change of selection does not alter, so the notification handler passes false.
void CPresetPropertyPage::UpdateButtons(bool withExport)
{
    const int row = SelectedRow();
    const bool record = row >= 1;
    EnableWindow(GetDlgItem(m_hwnd, kLoad), row >= 0);
    for (int id : {kOverwrite, kRename, kRemove})
        EnableWindow(GetDlgItem(m_hwnd, id), record);
    for (int id : {kUp, kDown})
        EnableWindow(GetDlgItem(m_hwnd, id), record && m_records.size() >= 2);
    if (withExport)
        EnableWindow(GetDlgItem(m_hwnd, kExport), !m_records.empty());
}

// Zero and positive codes count as success. A negative one is shown to the user and gives false,
// so callers can use the result to decide whether to update the list.
bool CPresetPropertyPage::Report(int code)
{
    if (code >= 0)
        return true;
    MuiMessageBox(m_langId, m_hwnd, CodeText(code), L"Error", MB_ICONEXCLAMATION);
    return false;
}

bool CPresetPropertyPage::AskName(char16_t name[PresetRecord::kNameUnits])
{
    NameDialog state = {name};
    // The name dialog's template is looked up in the module that the page's window belongs to.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(m_hwnd, GWLP_HINSTANCE));
    // Cancelling and a dialog that cannot be created both give false, and the name is then
    // unchanged.
    return DialogBoxParamW(module, MAKEINTRESOURCEW(kNameDialogId), m_hwnd, &NameDialogProc,
                           reinterpret_cast<LPARAM>(&state)) == IDOK;
}

bool CPresetPropertyPage::AskPath(bool save, wchar_t* path, DWORD chars)
{
    // The file dialog takes the buffer's content as its initial file name, so it must start as an
    // empty string.
    path[0] = L'\0';
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_hwnd;
    // Pairs of description and pattern, each ended by a zero; the literal's own terminator adds
    // the second zero that closes the list.
    dialog.lpstrFilter = L"Preset Files (*.pgt)\0*.pgt\0All Files (*.*)\0*.*\0";
    dialog.lpstrFile = path;
    dialog.nMaxFile = chars;
    dialog.lpstrDefExt = L"pgt";
    dialog.lpstrTitle = MuiTranslate(m_langId, save ? L"Export" : L"Import");
    if (save) {
        dialog.Flags = OFN_OVERWRITEPROMPT;
        return GetSaveFileNameW(&dialog) != FALSE;
    }
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
    // False covers cancelling as well as failure; the callers then do nothing.
    return GetOpenFileNameW(&dialog) != FALSE;
}

int CPresetPropertyPage::ImportFrom(const wchar_t* path)
{
    // The import works on a copy, so a bad file or a refused write leaves m_records as it was. On
    // success Fill reads the list back from the camera.
    std::vector<PresetRecord> records = m_records;
    int code = PgtImport(reinterpret_cast<const char16_t*>(path), m_listName, records);
    if (code >= 0) {
        code = m_pPreset->put_Presets(records.data(), static_cast<std::uint32_t>(records.size()));
        if (code >= 0)
            Fill(-1);
    }
    Report(code);
    return code;
}

int CPresetPropertyPage::ExportTo(const wchar_t* path)
{
    // The image is complete before the file is opened, so a failed build does not truncate an
    // existing file.
    const std::vector<std::uint8_t> image = PgtBuild(m_records, m_listName);
    int code = kPresetOk;
    if (image.empty()) {
        code = kPresetGeneric;
    } else if (FILE* file = _wfopen(path, L"wb")) {
        // A short write or a failed close leaves a file that cannot be read back.
        const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
        // The close is attempted even after a short write, so the handle is not leaked, and its
        // result counts because buffered data may be written only then.
        const bool closed = std::fclose(file) == 0;
        if (!written || !closed)
            code = kPresetGeneric;
    } else {
        code = kPresetOpenFailed;
    }
    if (code == kPresetOk) {
        m_pPreset->put_Presets(m_records.data(), static_cast<std::uint32_t>(m_records.size()));
        Fill(-1);
    }
    Report(code);
    return code;
}

// Takes record indices that the caller has already checked against the list. Fill wants a row,
// hence the added one: moving record 2 up swaps it with record 1 and selects row 2.
void CPresetPropertyPage::MoveRecord(int from, int to)
{
    std::swap(m_records[from], m_records[to]);
    const int code = m_pPreset->put_Presets(m_records.data(), static_cast<std::uint32_t>(m_records.size()));
    if (Report(code))
        Fill(to + 1);
}

void CPresetPropertyPage::OnClick(int id)
{
    const int row = SelectedRow();
    // The factory row gives index -1 and no selection gives -2, so neither counts as a record.
    const int index = row - 1;
    const bool record = index >= 0 && index < static_cast<int>(m_records.size());
    wchar_t path[kPathChars];
    switch (id) {
    case kSave: {
        char16_t name[PresetRecord::kNameUnits] = {};
        if (!AskName(name))
            return;
        // The rows are rebuilt with the new preset, and the selection from before the click is
        // restored.
        if (Report(m_pPreset->AddPreset(name)))
            Fill(row);
        return;
    }
    case kLoad:
        // Tests the row and not the record, because the factory row can be loaded too; it passes
        // -1 as the index.
        if (row < 0)
            return;
        if (!Report(m_pPreset->LoadPreset(index)))
            return;
        // The other pages of the sheet read their values again. Without a frame around the
        // page there is no sheet, and nothing to tell.
        if (HWND frame = GetParent(GetParent(m_hwnd))) {
            EnumChildWindows(
                frame,
                [](HWND child, LPARAM) -> BOOL {
                    PostMessageW(child, kPresetLoaded, 0, 0);
                    return TRUE;
                },
                0);
        }
        return;
    case kOverwrite:
        // Overwriting changes no name or order, so the copy is read again but the rows are not
        // rebuilt.
        if (record && Report(m_pPreset->SavePreset(index)))
            Reload();
        return;
    case kRename: {
        if (!record)
            return;
        if (!AskName(m_records[index].name))
            return;
        const int code = m_pPreset->put_Presets(m_records.data(), static_cast<std::uint32_t>(m_records.size()));
        // Only the one cell changes, so the row keeps its selection.
        if (Report(code))
            SetRowText(GetDlgItem(m_hwnd, kList), row, 1, reinterpret_cast<const wchar_t*>(m_records[index].name));
        return;
    }
    case kRemove:
        if (!record)
            return;
        m_records.erase(m_records.begin() + index);
        Report(m_pPreset->put_Presets(m_records.data(), static_cast<std::uint32_t>(m_records.size())));
        // Runs even when the write was refused: reading the camera's list again brings back the
        // record erased from the copy.
        Fill(-1);
        return;
    case kUp:
        // The first record cannot move up, which also keeps the factory settings in row 0.
        if (record && index > 0)
            MoveRecord(index, index - 1);
        return;
    case kDown:
        // The last record has no neighbour below: with three records, index 2 stays where it is.
        if (record && index + 1 < static_cast<int>(m_records.size()))
            MoveRecord(index, index + 1);
        return;
    case kImport:
        if (AskPath(false, path, kPathChars))
            ImportFrom(path);
        return;
    case kExport:
        if (AskPath(true, path, kPathChars))
            ExportTo(path);
        return;
    default:
        return;
    }
}

INT_PTR CPresetPropertyPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // UpdateButtons finds its controls through m_hwnd, so list notifications are passed over
        // while that is null.
        if (header->idFrom == kList && header->code == LVN_ITEMCHANGED && m_hwnd)
            UpdateButtons(false);
        break;
    }
    case WM_COMMAND:
        if (m_bActive && HIWORD(wParam) == BN_CLICKED)
            OnClick(LOWORD(wParam));
        break;
    default:
        break;
    }
    // The base class sees every message, including those handled above.
    return CMuiPropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}

}  // namespace halvec
