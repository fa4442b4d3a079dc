// The controller's flat- and dark-field side: the captures' start, the status values and the
// correction files of the frame size in force.

#include <mutex>

#include "imaging/correction_files.h"
#include "imaging/dark_field.h"
#include "imaging/flat_field.h"
#include "pipeline/pipeline.h"
#include "pipeline/pl_base.h"
#include "runtime/log.h"

namespace halvec {

// Forwards flat- and dark-field requests to the current pipeline under a shared hold on pipeLock,
// which keeps out anyone who needs that lock exclusively until the call returns. The status and
// file calls answer E_UNEXPECTED when no pipeline exists. The file calls first work out the frame
// size, and roiLock is released again before pipeLock is taken, so the two are never held together
// here. Dark-field files go to a routine chosen by sample depth, while flat-field files need only
// the common head.
HRESULT PlBase::PlbPutFfc(int status)
{
    std::shared_lock lock(pipeLock);
    PipelineHead* h = head();
    if (!h)
        return E_UNEXPECTED;
    log_print("%s: 0x%08x", "PL_SetFfcStatus", static_cast<std::uint32_t>(status));
    return PL_SetFfcStatus(h, static_cast<std::uint32_t>(status));
}

HRESULT PlBase::PlbPutDfc(int status)
{
    std::shared_lock lock(pipeLock);
    PipelineHead* h = head();
    if (!h)
        return E_UNEXPECTED;
    log_print("%s: 0x%08x", "PL_SetDfcStatus", static_cast<std::uint32_t>(status));
    return PL_SetDfcStatus(h, static_cast<std::uint32_t>(status));
}

HRESULT PlBase::PlbFfcOnce()
{
    std::shared_lock lock(pipeLock);
    return FfcCaptureStart(head());
}

HRESULT PlBase::PlbDfcOnce()
{
    std::shared_lock lock(pipeLock);
    return DfcCaptureStart(head());
}

// A non-empty region of interest sets the size, otherwise the raw size of resIndex does. Without a
// camera the region stays empty and the factor 1, so the full raw size comes back.
void PlBase::PlbFileFrameSize(std::int32_t& w, std::int32_t& h) const
{
    CamRect roi{};
    std::uint8_t bin = 1;
    if (cam) {
        std::lock_guard lock(cam->roiLock);
        roi = cam->roi;
        bin = cam->binMode.load();
    }
    if (!roi.isEmpty()) {
        w = roi.right - roi.left;
        h = roi.bottom - roi.top;
    } else {
        rawSize(resIndex, w, h);
    }
    // The factor whatever the binning mode (high nibble).
    const std::int32_t factor = bin & 0x0F;
    // Each quotient is rounded down to an even number: 1000 at factor 3 gives 333, then 332.
    // Factors 0 and 1 skip the division.
    if (factor > 1) {
        w = w / factor & ~1;
        h = h / factor & ~1;
    }
}

HRESULT PlBase::PlbDfcExport(const char16_t* path)
{
    std::int32_t w = 0, h = 0;
    PlbFileFrameSize(w, h);
    std::shared_lock lock(pipeLock);
    if (pipe8)
        return ExportDfcFile8(pipe8, path, w, h);
    if (pipe16)
        return ExportDfcFile16(pipe16, path, w, h);
    return E_UNEXPECTED;
}

HRESULT PlBase::PlbDfcImport(const char16_t* path)
{
    std::int32_t w = 0, h = 0;
    PlbFileFrameSize(w, h);
    std::shared_lock lock(pipeLock);
    if (pipe8)
        return ImportDfcFile8(pipe8, path, w, h);
    if (pipe16)
        return ImportDfcFile16(pipe16, path, w, h);
    return E_UNEXPECTED;
}

HRESULT PlBase::PlbFfcExport(const char16_t* path)
{
    std::int32_t w = 0, h = 0;
    PlbFileFrameSize(w, h);
    std::shared_lock lock(pipeLock);
    PipelineHead* p = head();
    return p ? ExportFfcFile(p, path, w, h) : E_UNEXPECTED;
}

HRESULT PlBase::PlbFfcImport(const char16_t* path)
{
    std::int32_t w = 0, h = 0;
    PlbFileFrameSize(w, h);
    std::shared_lock lock(pipeLock);
    PipelineHead* p = head();
    return p ? ImportFfcFile(p, path, w, h) : E_UNEXPECTED;
}

}  // namespace halvec
