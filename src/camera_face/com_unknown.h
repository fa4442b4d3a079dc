#pragma once
// IUnknown for the camera interfaces: the platform's own in the Windows build (the interfaces are
// COM interfaces there), and the same three slots natively so that both builds share one
// declaration of every interface.

#include <cstdint>

#include "os/guid.h"
#include "os/hresult.h"

#if defined(_WIN32)
#include <unknwn.h>
#define HALVEC_COMCALL STDMETHODCALLTYPE
namespace halvec {
using ::IUnknown;
using ComUlong = ULONG;
}  // namespace halvec
#else
#define HALVEC_COMCALL
namespace halvec {
using ComUlong = std::uint32_t;
class IUnknown {
public:
    virtual HRESULT HALVEC_COMCALL QueryInterface(const IID& iid, void** out) = 0;
    virtual ComUlong HALVEC_COMCALL AddRef() = 0;
    virtual ComUlong HALVEC_COMCALL Release() = 0;

protected:
    ~IUnknown() = default;
};
}  // namespace halvec
#endif

namespace halvec {
inline constexpr IID kIidIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
}  // namespace halvec
