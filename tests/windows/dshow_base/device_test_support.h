#pragma once
// What the suites that register a DLL as a video-input device share: running regsvr32 and other
// programs, reading the class keys, and looking the device up through the system device
// enumerator.

#include <string>
#include <vector>

#include "dshow_base/com_ptr.h"
#include "dshow_base/dshow_platform.h"

namespace halvec::test {

// The folder of the running test executable (where the DLLs and the capture host are built).
std::wstring ExeFolder();
// Runs a command line and waits for it; its standard output in *output. The exit code, or -1
// when it could not start or did not end in time.
int RunProcess(const std::wstring& commandLine, std::string* output, DWORD timeoutMs = 300000);
// regsvr32, silently: registers or unregisters the server at path; its exit code.
int RegisterServer(const std::wstring& path, bool unregister);
std::wstring GuidText(REFGUID guid);
// A string value (nullptr name: the default value) of a key under HKEY_CLASSES_ROOT.
bool ReadClassString(const std::wstring& path, const wchar_t* name, std::wstring* value);
bool ClassKeyExists(const std::wstring& path);
// Whether the system device enumerator lists a video-input device of that friendly name;
// binding it gives *bound and *filter (each optional).
bool FindVideoInputDevice(const wchar_t* name, HRESULT* bound, ComPtr<IBaseFilter>* filter);

// A new folder under the temporary folder, named after the tag and this process.
std::wstring MakeTempFolder(const wchar_t* tag);

// The capture host's one output line,
// "frames=<n> fps=<x> size=<w>x<h> still=<w>x<h> exposure=<us> gain=<percent>".
struct CaptureSummary {
    int frames = 0;
    double fps = 0;
    int width = 0, height = 0;
    int stillWidth = 0, stillHeight = 0;
    unsigned long exposureUs = 0;  // the exposure and gain in force at the end
    int gain = 0;
};
// False unless the output is exactly that line.
bool ParseCaptureSummary(const std::string& output, CaptureSummary* summary);

// A BMP file as the capture host writes it: the info header and the pixel rows after it.
struct BmpImage {
    BITMAPINFOHEADER info = {};
    std::size_t fileSize = 0;
    std::vector<BYTE> pixels;
};
// False when the file is missing or is not a BMP with a 54-byte header.
bool ReadBmp(const std::wstring& path, BmpImage* image);

}  // namespace halvec::test
