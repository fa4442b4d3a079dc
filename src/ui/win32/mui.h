#pragma once
// The pages' translation entry points over the process-wide string map. The map is built from
// the "MUI" resources of this module on the first call and lives until unload; the first
// caller's language holds for the process. All page code runs on the property frame's thread.

#include <cstddef>
#include <cstdint>

#include "dshow_base/dshow_platform.h"
#include "ui/mui_table.h"

namespace halvec {

extern MuiTable g_muiTable;

// Prepares the map once per process; 0 means the user's default UI language.
void MuiInit(std::uint16_t langId);
// Finds, sizes, loads and locks the "MUI" resource of that name in this module, for MuiParse;
// false when any step fails.
bool MuiLoad(const wchar_t* name, const char*& bytes, std::size_t& size);
// The localised text, or the input itself.
const wchar_t* MuiTranslate(std::uint16_t langId, const wchar_t* english);
// Localises one window's caption (exact English text, or the English text and a colon).
void MuiTranslateWindow(HWND window);
// Child-window walk over MuiTranslateWindow; always continues.
BOOL CALLBACK MuiEnumChildProc(HWND child, LPARAM);
// A message box with the translated format, formatted with the arguments in the "C" locale
// (cut at 4096 characters with the terminator), and the translated caption ("Error" when
// null). Returns the message box's result.
int MuiMessageBox(std::uint16_t langId, HWND owner, const wchar_t* format, const wchar_t* caption, UINT type, ...);

}  // namespace halvec
