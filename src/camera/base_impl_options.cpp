// BaseImpl: the option codes and their one-line forms.

#include <mutex>

#include "camera/base_impl.h"
#include "camera/option_table.h"
#include "camera/pl_base_face.h"
#include "runtime/implcfg.h"
#include "transport/icam.h"

namespace halvec {

HRESULT BaseImpl::put_Option(std::uint32_t code, int value) { return OptionTable::put(*this, code, value); }

HRESULT BaseImpl::get_Option(std::uint32_t code, int* value) { return OptionTable::get(*this, code, value); }

HRESULT BaseImpl::put_BitDepth(int on) { return put_Option(opt::kBitDepth, on != 0 ? 1 : 0); }

HRESULT BaseImpl::put_PixelFormat(int format) { return put_Option(opt::kPixelFormat, format); }

HRESULT BaseImpl::get_PixelFormat(int* format) { return get_Option(opt::kPixelFormat, format); }

HRESULT BaseImpl::put_Ffc(int status) { return put_Option(opt::kFfc, status); }

HRESULT BaseImpl::get_Ffc(int* status) { return status == nullptr ? E_POINTER : get_Option(opt::kFfc, status); }

HRESULT BaseImpl::put_Dfc(int status) { return put_Option(opt::kDfc, status); }

HRESULT BaseImpl::get_Dfc(int* status) { return status == nullptr ? E_POINTER : get_Option(opt::kDfc, status); }

HRESULT BaseImpl::LazyOpen()
{
    OpenTransport();
    return pCam->HrOpen;
}

HRESULT BaseImpl::DumpStoreNow()
{
    SaveSizes();
    return pCfg->dump(&eepromFace_);
}

std::uint32_t BaseImpl::PullQueueLength()
{
    std::lock_guard lock(pullLock_);
    return static_cast<std::uint32_t>(readyQueue_.size());
}

}  // namespace halvec
