// The controller's flat- and dark-field side: the captures' start, the status values and the
// correction files of the frame size in force.

#include <mutex>

#include "imaging/correction_files.h"
#include "imaging/dark_field.h"
#include "imaging/flat_field.h"
#include "pipeline/pipeline.h"
#include "controller/pl_base.h"
#include "runtime/log.h"

namespace halvec {

// Hands flat- and dark-field requests to the pipeline in force and moves its correction data to
// and from files. The status setters and the capture starts hold pipeLock shared for the whole
// call, so the pipeline that head() returned cannot be replaced under them. The file methods go
// through onFile, which takes the frame size from PlbFileFrameSize and then picks the routine by
// which of pipe8 and pipe16 exists.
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

// A region of interest, when set, gives the size, otherwise the raw size of the resolution in use
// does; either is then divided by the binning factor.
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
    if (factor > 1) {
        // Clearing the lowest bit keeps the binned sides even: 1000 at factor 3 gives 333, which
        // becomes 332.
        w = w / factor & ~1;
        h = h / factor & ~1;
    }
}

namespace {

// A correction file of the frame size in force, through the variant's own routine.
template <typename Narrow, typename Wide>
HRESULT onFile(PlBase& pl, const char16_t* path, Narrow narrow, Wide wide)
{
    std::int32_t w = 0, h = 0;
    // Runs before pipeLock is taken, so roiLock is not acquired inside it here.
    pl.PlbFileFrameSize(w, h);
    std::shared_lock lock(pl.pipeLock);
    if (pl.pipe8)
        return narrow(pl.pipe8, path, w, h);
    if (pl.pipe16)
        return wide(pl.pipe16, path, w, h);
    return E_UNEXPECTED;
}

}  // namespace

// Dark-field files need a routine per sample width; the flat-field ones below pass the same
// routine for both variants.
HRESULT PlBase::PlbDfcExport(const char16_t* path) { return onFile(*this, path, ExportDfcFile8, ExportDfcFile16); }
HRESULT PlBase::PlbDfcImport(const char16_t* path) { return onFile(*this, path, ImportDfcFile8, ImportDfcFile16); }
HRESULT PlBase::PlbFfcExport(const char16_t* path) { return onFile(*this, path, ExportFfcFile, ExportFfcFile); }
HRESULT PlBase::PlbFfcImport(const char16_t* path) { return onFile(*this, path, ImportFfcFile, ImportFfcFile); }

}  // namespace halvec
