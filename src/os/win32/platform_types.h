#pragma once
// The platform's own result codes and GUID, for the Windows build of os/hresult.h and os/guid.h.
#include <winerror.h>
#include <guiddef.h>
#include <windef.h>
