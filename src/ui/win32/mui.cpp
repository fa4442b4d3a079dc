/*
 * Looks up translations in one process-wide table and applies them to strings, window captions and
 * message boxes. MuiInit fills the table through MuiLoad, which hands out resource bytes of this
 * module. MuiTranslate runs MuiInit itself, but MuiTranslateWindow only consults the table, so a
 * caption walk needs MuiInit to have run before it.
 */
#include "ui/win32/mui.h"

#include <clocale>
#include <cstdarg>
#include <cwchar>
#include <locale.h>
#include <string>

#include "dshow_base/class_factory.h"

namespace halvec {

// The casts between wchar_t and char16_t strings below rely on the two having the same size.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

MuiTable g_muiTable;

namespace {

// Captions and message texts are cut here, the terminator included.
constexpr int kTextChars = 4096;
constexpr wchar_t kMuiType[] = L"MUI";

const wchar_t* wide(const std::u16string& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }

// Numbers in messages read the same whatever locale the host runs in.
_locale_t cLocale()
{
    static const _locale_t locale = _create_locale(LC_ALL, "C");
    return locale;
}

}  // namespace

bool MuiLoad(const wchar_t* name, const char*& bytes, std::size_t& size)
{
    const HMODULE module = ShellModule();
    HRSRC found = FindResourceW(module, name, kMuiType);
    if (!found)
        return false;
    const DWORD length = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* locked = loaded ? LockResource(loaded) : nullptr;
    if (!length || !locked)
        return false;
    // The bytes belong to the module's resource: they are not freed and stay valid while the
    // module is loaded.
    bytes = static_cast<const char*>(locked);
    size = length;
    return true;
}

void MuiInit(std::uint16_t langId)
{
    if (g_muiTable.done())
        return;
    if (langId == 0)
        langId = GetUserDefaultUILanguage();
    g_muiTable.MuiInit(langId, [](const char16_t* name, const char*& bytes, std::size_t& size) {
        return MuiLoad(reinterpret_cast<const wchar_t*>(name), bytes, size);
    });
}

const wchar_t* MuiTranslate(std::uint16_t langId, const wchar_t* english)
{
    MuiInit(langId);
    if (!english)
        return english;
    const std::u16string* localised = g_muiTable.Translate(reinterpret_cast<const char16_t*>(english));
    // Without a translation the caller gets its own pointer back, so comparing pointers tells
    // whether the text was translated. The caller must not free the result.
    return localised ? wide(*localised) : english;
}

void MuiTranslateWindow(HWND window)
{
    wchar_t caption[kTextChars] = {};
    if (GetWindowTextW(window, caption, kTextChars) <= 0)
        return;
    std::u16string localised;
    if (g_muiTable.TranslateCaption(reinterpret_cast<const char16_t*>(caption), localised))
        SetWindowTextW(window, wide(localised));
}

BOOL CALLBACK MuiEnumChildProc(HWND child, LPARAM)
{
    MuiTranslateWindow(child);
    return TRUE;
}

int MuiMessageBox(std::uint16_t langId, HWND owner, const wchar_t* format, const wchar_t* caption, UINT type, ...)
{
    // The format is translated before the arguments go in, so the table's key is the English
    // format itself, conversions included.
    wchar_t text[kTextChars] = {};
    va_list args;
    va_start(args, type);
    // A text that does not fit is cut, still terminated.
    _vsnwprintf_l(text, kTextChars - 1, MuiTranslate(langId, format ? format : L""), cLocale(), args);
    va_end(args);
    text[kTextChars - 1] = L'\0';
    return MessageBoxW(owner, text, MuiTranslate(langId, caption ? caption : L"Error"), type);
}

}  // namespace halvec
