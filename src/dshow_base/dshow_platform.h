#pragma once
// The one place the DirectShow shell includes the platform's COM and DirectShow headers.
// dshow.h pulls in strsafe.h, which would otherwise poison the classic wide-string functions
// that other headers of the build still use.

#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif

#include <windows.h>
#include <objbase.h>
#include <olectl.h>
#include <dshow.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
