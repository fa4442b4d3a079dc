/*
 * Implements the filter's output pin, for the preview or, with m_still set, for still images. The
 * resolution helpers at the top hide where each kind gets its list, index and size; media type
 * negotiation and IAMStreamConfig are built on them. Once a client has called SetFormat, a flag in
 * the shared holder pins the offered types to the current resolution. On the streaming thread,
 * DoBufferProcessingLoop answers commands, follows size changes of the camera, fills a sample and
 * delivers it. Park and Unpark let another thread hold that loop still while something is changed.
 */
#include "dshow/kpx_pin.h"

#include <cstring>

#include "dshow/camera_face_tables.h"
#include "dshow/page_list.h"
#include "dshow/rgb24_format.h"

namespace halvec {

namespace {

// Buffers a pin asks for when the receiver has no count of its own: the preview keeps one in
// delivery, one in processing and one spare; a still needs one.
constexpr long kPreviewBuffers = 3;
constexpr long kStillBuffers = 1;
// Pause after a pass that delivered nothing (no frame, no buffer).
constexpr DWORD kRetrySleepMs = 1;
// How long Park waits for the streaming thread to take its pause up. A thread waiting for a
// frame or between two frames takes it within milliseconds; one still processing a frame or
// blocked delivering is held off by the pull lock instead.
constexpr DWORD kParkTimeoutMs = 200;

}  // namespace

// The control implementations are handed this pin's own faces: IVideoProcAmp works through
// IAMVideoProcAmp, which works through IFerrux. The pin is still under construction here, so they
// may store these pointers but must not call through them yet.
CKpxPin::CKpxPin(const wchar_t* objectName, HRESULT* hr, CCamera* filter, const wchar_t* pinName, bool still)
    : CSourceStream(objectName, hr, filter, pinName),
      IAMVideoProcAmpImpl(static_cast<IFerrux*>(this)),
      IVideoProcAmpImpl(static_cast<IAMVideoProcAmp*>(this)),
      ICameraControlImpl(static_cast<IAMCameraControl*>(this), static_cast<IFerrux*>(this)),
      IAMCameraControlImpl(static_cast<IFerrux*>(this)),
      m_owner(filter),
      m_still(still)
{
}

HRESULT STDMETHODCALLTYPE CKpxPin::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The tables can be static and shared by the pins because an entry holds no object;
    // FindInterface passes the pin in at lookup.
    static const InterfaceEntry<CKpxPin> kPinFaces[] = {
        {IID_IAMStreamConfig, FaceOf<IAMStreamConfig>},
        {IID_IKsPropertySet, FaceOf<IKsPropertySet>},
        {IID_ISpecifyPropertyPages, FaceOf<ISpecifyPropertyPages>},
    };
    static const InterfaceEntry<CKpxPin> kIndexFace[] = {
        {IID_IFerruxIndex, FaceOf<IFerruxIndex>},
    };
    // The first match in this order wins. What the tables lack, such as IPin, is left to the base
    // class below.
    if (IUnknown* face = FindInterface(*this, iid, kPinFaces, kCameraFaces<CKpxPin>, kIndexFace,
                                       kVideoControlFaces<CKpxPin>))
        return GetInterface(face, out);
    return CSourceStream::NonDelegatingQueryInterface(iid, out);
}

// Quality messages are declined; the pin does not adapt its rate to a slow receiver.
HRESULT STDMETHODCALLTYPE CKpxPin::Notify(IBaseFilter*, Quality) { return E_FAIL; }

// ---- the resolution list ----

int CKpxPin::ResolutionCount()
{
    FerruxImplBase* cam = m_owner->Camera();
    if (!cam)
        return 0;
    // The count travels in the HRESULT itself: a positive value is the number of resolutions, and
    // a failure code is negative and reads as an empty list.
    const HRESULT n = m_still ? m_owner->get_StillResCount() : cam->get_ResCount();
    return n > 0 ? static_cast<int>(n) : 0;
}

HRESULT CKpxPin::FullSize(int index, LONG* width, LONG* height)
{
    FerruxImplBase* cam = m_owner->Camera();
    if (!cam)
        return E_UNEXPECTED;
    // Read into locals first, so the caller's width and height change on success alone.
    int w = 0, h = 0;
    const HRESULT hr = m_still ? m_owner->get_StillResSize(index, &w, &h)
                               : cam->get_ResSize(static_cast<std::uint32_t>(index), &w, &h);
    if (FAILED(hr))
        return hr;
    *width = w;
    *height = h;
    return S_OK;
}

HRESULT CKpxPin::CurrentIndex(std::uint32_t* index)
{
    FerruxImplBase* cam = m_owner->Camera();
    if (!cam)
        return E_UNEXPECTED;
    return m_still ? m_owner->get_StillRes(index) : cam->get_Res(index);
}

HRESULT CKpxPin::SelectIndex(std::uint32_t index)
{
    FerruxImplBase* cam = m_owner->Camera();
    if (!cam)
        return E_UNEXPECTED;
    if (!m_still)
        return cam->SetRes(index);
    // The camera's own face: the filter's refuses changes while this pin is connected, and the
    // pin itself decides that case.
    IFerruxStillImage* face = nullptr;
    if (FAILED(cam->QueryInterface(IID_IFerruxStillImage, reinterpret_cast<void**>(&face))) || !face) {
        return E_UNEXPECTED;
    }
    // No Release follows, because the camera instance counts no references.
    return face->put_StillRes(index);
}

HRESULT CKpxPin::CurrentSize(LONG* width, LONG* height)
{
    FerruxImplBase* cam = m_owner->Camera();
    if (!cam)
        return E_UNEXPECTED;
    if (m_still) {
        int w = 0, h = 0;
        const HRESULT hr = m_owner->get_StillSize(&w, &h);
        if (FAILED(hr))
            return hr;
        *width = w;
        *height = h;
        return S_OK;
    }
    // The preview's size is that of the region of interest, which may be smaller than the
    // resolution's full size; the offset does not matter for the format.
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
    const HRESULT hr = cam->get_Roi(&x, &y, &w, &h);
    if (FAILED(hr))
        return hr;
    *width = static_cast<LONG>(w);
    *height = static_cast<LONG>(h);
    return S_OK;
}

bool CKpxPin::FormatSet() const
{
    // The flags belong to the holder, so filters that share a camera also share the choice of
    // format. Without a holder nothing counts as set.
    const HWrapper* holder = m_owner->Holder();
    return holder && (m_still ? holder->bStillFormatSet : holder->bPreviewFormatSet);
}

HRESULT CKpxPin::BuildMediaType(int index, CMediaType* type, bool atRoi)
{
    // Held throughout, so the count, the current index and the size are read under one lock.
    CAutoLock lock(m_owner->StateLock());
    if (!type)
        return E_POINTER;
    if (index < 0)
        return E_INVALIDARG;
    // This is a success code: callers have to compare with S_OK, since FAILED would let an
    // unfilled type through.
    if (index >= ResolutionCount())
        return VFW_S_NO_MORE_ITEMS;
    LONG w = 0, h = 0;
    HRESULT hr = S_OK;
    bool sized = false;
    // With atRoi, the current preview resolution is described by its region. If resolution 0 is
    // 1920x1080 with a 640x480 region, index 0 gives 640x480 here, and 1920x1080 without atRoi.
    // Other indexes use their full size.
    if (atRoi && !m_still) {
        std::uint32_t current = 0;
        hr = CurrentIndex(&current);
        if (FAILED(hr))
            return hr;
        if (current == static_cast<std::uint32_t>(index)) {
            hr = CurrentSize(&w, &h);
            if (FAILED(hr))
                return hr;
            sized = true;
        }
    }
    if (!sized) {
        hr = FullSize(index, &w, &h);
        if (FAILED(hr))
            return hr;
    }
    // A still has no rate of its own; the preview's is the camera's for that resolution.
    std::uint32_t rate = 0;
    if (!m_still) {
        const HRESULT r = m_owner->get_ResFrameRate(static_cast<std::uint32_t>(index));
        rate = r > 0 ? static_cast<std::uint32_t>(r) : 0;
    }
    return BuildRgb24Type(type, w, h, rate);
}

std::uint32_t CKpxPin::FrameBytes()
{
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(CurrentMediaType());
    return bih ? DibImageSize(bih->biWidth, bih->biHeight, bih->biBitCount) : 0;
}

// ---- media types ----

HRESULT CKpxPin::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (FormatSet()) {
        // Kept to the format a client chose: only the current resolution is offered.
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        std::uint32_t current = 0;
        const HRESULT hr = CurrentIndex(&current);
        if (FAILED(hr))
            return hr;
        return BuildMediaType(static_cast<int>(current), type, !m_still);
    }
    return BuildMediaType(position, type, !m_still);
}

// Accepts just the size the camera delivers now, the region for the preview. A type for another
// resolution is refused until that resolution is current.
HRESULT CKpxPin::CheckMediaType(const CMediaType* type)
{
    HRESULT hr = CheckRgb24Type(type);
    if (FAILED(hr))
        return hr;
    LONG w = 0, h = 0, cw = 0, ch = 0;
    Rgb24TypeSize(*type, &w, &h);
    hr = CurrentSize(&cw, &ch);
    if (FAILED(hr))
        return hr;
    return w == cw && h == ch ? S_OK : E_INVALIDARG;
}

HRESULT CKpxPin::SetMediaType(const CMediaType* type)
{
    HRESULT hr = CheckRgb24Type(type);
    if (FAILED(hr))
        return hr;
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(*type);
    std::uint32_t current = 0;
    hr = CurrentIndex(&current);
    if (FAILED(hr))
        return hr;
    const int count = ResolutionCount();
    int found = -1;
    // The first match wins when two resolutions share a size, and an index whose size cannot be
    // read is passed over.
    for (int i = 0; i < count && found < 0; ++i) {
        LONG w = 0, h = 0;
        // The current preview resolution is compared by its region, the size its frames really
        // have, as in BuildMediaType.
        if (!m_still && static_cast<std::uint32_t>(i) == current) {
            hr = CurrentSize(&w, &h);
        } else {
            hr = FullSize(i, &w, &h);
        }
        if (SUCCEEDED(hr) && w == bih->biWidth && h == bih->biHeight)
            found = i;
    }
    if (found < 0)
        return E_INVALIDARG;
    // Another resolution means switching the camera, which is refused once a client has fixed the
    // format.
    if (static_cast<std::uint32_t>(found) != current) {
        if (FormatSet())
            return E_INVALIDARG;
        // A type the camera did not switch to would not match the frames delivered.
        hr = SelectIndex(static_cast<std::uint32_t>(found));
        if (FAILED(hr))
            return hr;
    }
    // Stored last: if the camera could not be switched, the pin keeps its former type.
    return CSourceStream::SetMediaType(type);
}

HRESULT CKpxPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    CAutoLock lock(m_owner->StateLock());
    if (!allocator || !request)
        return E_POINTER;
    // A count the receiver asked for is kept; just 0 is replaced.
    if (request->cBuffers == 0)
        request->cBuffers = m_still ? kStillBuffers : kPreviewBuffers;
    // From the header's geometry: biSizeImage may legally be 0 for uncompressed types.
    const std::uint32_t bytes = FrameBytes();
    if (bytes == 0)
        return VFW_E_INVALIDMEDIATYPE;
    // One buffer holds one whole frame: 1920x1080 in RGB24 is 5760 bytes a row and 6220800 in
    // total.
    request->cbBuffer = static_cast<long>(bytes);
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than asked. FillBuffer needs room for a full
    // frame, so that counts as a failure.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : hr;
}

// ---- IAMStreamConfig ----

HRESULT STDMETHODCALLTYPE CKpxPin::SetFormat(AM_MEDIA_TYPE* type)
{
    HRESULT hr = CheckRgb24Type(type);
    if (FAILED(hr))
        return hr;
    const BITMAPINFOHEADER* bih = VideoBitmapHeader(*type);
    CAutoLock lock(m_owner->StateLock());
    const int count = ResolutionCount();
    int found = -1;
    // Compares full sizes alone, unlike SetMediaType: a client chooses a resolution here, not a
    // region.
    for (int i = 0; i < count && found < 0; ++i) {
        LONG w = 0, h = 0;
        if (SUCCEEDED(FullSize(i, &w, &h)) && w == bih->biWidth && h == bih->biHeight)
            found = i;
    }
    if (found < 0)
        return E_INVALIDARG;
    std::uint32_t current = 0;
    hr = CurrentIndex(&current);
    if (FAILED(hr))
        return hr;
    // A connected pin may confirm the resolution it already has, and then only while the filter is
    // stopped. Changing it would invalidate the type agreed with the peer, so the client must
    // disconnect first.
    if (IsConnected()) {
        if (!m_owner->IsStopped())
            return VFW_E_WRONG_STATE;
        if (static_cast<std::uint32_t>(found) != current)
            return VFW_E_ALREADY_CONNECTED;
    } else if (static_cast<std::uint32_t>(found) != current) {
        hr = SelectIndex(static_cast<std::uint32_t>(found));
        if (FAILED(hr))
            return hr;
    }
    HWrapper* holder = m_owner->Holder();
    // Set even when the resolution did not change: choosing the current one also limits
    // GetMediaType to a single type.
    if (holder)
        (m_still ? holder->bStillFormatSet : holder->bPreviewFormatSet) = true;
    // The list of offered types may have shrunk, so enumerators handed out earlier must learn that
    // they are out of date.
    IncrementTypeVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKpxPin::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    std::uint32_t current = 0;
    HRESULT hr = CurrentIndex(&current);
    if (FAILED(hr))
        return hr;
    if (current >= static_cast<std::uint32_t>(ResolutionCount()))
        return E_INVALIDARG;
    CMediaType mt;
    hr = BuildMediaType(static_cast<int>(current), &mt, !m_still);
    // Catches VFW_S_NO_MORE_ITEMS as well, which would otherwise pass as success with an empty
    // type.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_INVALIDARG;
    *type = CreateMediaType(&mt);
    // The caller owns the allocated copy; mt frees its own format block on return.
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CKpxPin::GetNumberOfCapabilities(int* count, int* size)
{
    if (count)
        *count = ResolutionCount();
    if (size)
        *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKpxPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (index < 0)
        return E_INVALIDARG;
    if (type)
        *type = nullptr;
    // S_FALSE tells the client that it has enumerated past the last capability.
    if (index >= ResolutionCount())
        return S_FALSE;
    CMediaType mt;
    // Capabilities describe the full size, whatever region is set now.
    HRESULT hr = BuildMediaType(index, &mt, false);
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_FALSE;
    const VIDEOINFOHEADER* vih = VideoInfo(mt);
    if (!vih)
        return E_UNEXPECTED;
    if (type) {
        *type = CreateMediaType(&mt);
        if (!*type)
            return E_OUTOFMEMORY;
    }
    if (caps) {
        // A zero interval is replaced before the division below. At 30 frames per second the
        // interval is 333333 units of 100 ns, and the whole division gives 30 again.
        const LONGLONG interval = vih->AvgTimePerFrame > 0 ? vih->AvgTimePerFrame : kUnitsPerSecond / kDefaultFrameRate;
        FillStreamCaps(reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps), vih->bmiHeader.biWidth,
                       vih->bmiHeader.biHeight, static_cast<std::uint32_t>(kUnitsPerSecond / interval));
    }
    return S_OK;
}

// ---- IKsPropertySet ----

HRESULT STDMETHODCALLTYPE CKpxPin::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE CKpxPin::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataLength,
                                       DWORD* returned)
{
    if (!IsEqualGUID(set, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    // Three cases meet here. Without data but with returned, the caller is asking for the size and
    // gets it with S_OK. With both null there is nothing to answer. With both given, the size is
    // stored and the copy below follows; data alone skips this block.
    if (!data || returned) {
        if (!returned)
            return E_POINTER;
        *returned = sizeof(GUID);
        if (!data)
            return S_OK;
    }
    // A short buffer is refused before the copy; returned, if given, already holds the size
    // needed.
    if (dataLength < sizeof(GUID))
        return E_UNEXPECTED;
    *static_cast<GUID*>(data) = m_still ? PIN_CATEGORY_STILL : PIN_CATEGORY_CAPTURE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKpxPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (!IsEqualGUID(set, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    // Reading is the one operation offered, matching Set, which answers E_NOTIMPL.
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

// ---- ISpecifyPropertyPages ----

HRESULT STDMETHODCALLTYPE CKpxPin::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    FerruxImplBase* cam = m_owner->Camera();
    const int previews = cam ? static_cast<int>(cam->get_ResCount()) : 0;
    CLSID page;
    // The page depends on how many preview resolutions there are, whether stills exist and which
    // kind of pin this is. Without a camera the preview count is 0.
    if (!PinPage(previews, m_owner->get_StillResCount() > 0, m_still, &page))
        return E_FAIL;
    return FillCauuid(pages, {page});
}

HRESULT HALVEC_COMCALL CKpxPin::get_Index(std::uint32_t* index) { return m_owner->get_Index(index); }
HRESULT HALVEC_COMCALL CKpxPin::ReservedIndex4() { return m_owner->ReservedIndex4(); }

// ---- streaming ----

HRESULT CKpxPin::OnThreadCreate() { return m_owner->StartCapture() ? S_OK : E_FAIL; }

// Gives back the capture request made by OnThreadCreate. Requests are counted in the shared
// holder, so an unbalanced call would affect other pins on the same camera.
HRESULT CKpxPin::OnThreadDestroy()
{
    m_owner->StopCapture();
    return S_OK;
}

bool CKpxPin::HandleCommand(Command command)
{
    switch (command) {
    case CMD_STOP:
        // Not answered here: false ends the loop, and the reply is left to the base class's thread
        // procedure.
        return false;
    case CMD_PAUSE:
        // The reply must come before the wait, because Park is blocked until it arrives. The wait
        // then ends when another request is signalled, which the loop picks up with its next
        // CheckRequest.
        Reply(S_OK);
        // Parked, delivering nothing, until the next command.
        WaitForSingleObject(GetRequestHandle(), INFINITE);
        return true;
    case CMD_RUN:
        Reply(S_OK);
        return true;
    default:
        Reply(static_cast<DWORD>(E_UNEXPECTED));
        return true;
    }
}

// Holds the streaming thread off until Unpark, which must follow every call because the pull lock
// stays taken. The pause is sent before locking: a thread already waiting for the lock could not
// answer the command. If no reply comes within kParkTimeoutMs, m_parked is false and the lock
// alone does the work.
void CKpxPin::Park()
{
    m_parked = static_cast<HRESULT>(CallWorkerFor(CMD_PAUSE, kParkTimeoutMs)) == S_OK;
    m_pullLock.lock();
}

void CKpxPin::Unpark()
{
    // Released before Run, which sends a command to the streaming thread; a thread stuck on the
    // lock could not reply. Run is skipped if the pause was not confirmed.
    m_pullLock.unlock();
    if (m_parked)
        Run();
    m_parked = false;
}

HRESULT CKpxPin::AbortStream(HRESULT error)
{
    // The end of stream goes first so that receivers finish what they hold, then the graph is told
    // of the error. The code is returned for the loop to end with.
    DeliverEndOfStream();
    m_owner->NotifyEvent(EC_ERRORABORT, error, 0);
    return error;
}

// Renegotiates the preview's type in mid-stream when the camera's final size no longer matches it.
// S_OK means that nothing needed doing or that the change is complete; a failure makes the loop
// abort the stream, since frames would no longer fit the agreed type.
HRESULT CKpxPin::FollowCameraSize()
{
    FerruxImplBase* cam = m_owner->Camera();
    int width = 0, height = 0;
    LONG current = 0, currentHeight = 0;
    if (!cam || FAILED(cam->get_FinalSize(&width, &height)) || width <= 0 || height <= 0)
        return S_OK;
    if (!Rgb24TypeSize(CurrentMediaType(), &current, &currentHeight))
        return S_OK;
    if (current == width && currentHeight == height)
        return S_OK;
    std::uint32_t index = 0;
    std::uint32_t rate = 0;
    if (SUCCEEDED(CurrentIndex(&index))) {
        const HRESULT r = m_owner->get_ResFrameRate(index);
        rate = r > 0 ? static_cast<std::uint32_t>(r) : 0;
    }
    CMediaType type;
    HRESULT hr = BuildRgb24Type(&type, width, height, rate);
    if (FAILED(hr))
        return hr;
    IPin* peer = GetConnected();
    // S_FALSE also means refusal here, so the test is for S_OK exactly.
    if (!peer || peer->QueryAccept(&type) != S_OK)
        return VFW_E_TYPE_NOT_ACCEPTED;
    ALLOCATOR_PROPERTIES props = {};
    if (!m_allocator || FAILED(m_allocator->GetProperties(&props)))
        return VFW_E_NO_ALLOCATOR;
    const long bytes = static_cast<long>(type.lSampleSize);
    // Buffers are remade just when they are too small. Going from 1920x1080 to 1280x720 needs
    // 2764800 bytes, which fits in the old 6220800, so the allocator is left alone. It has to be
    // decommitted first because a committed allocator refuses new properties.
    if (props.cbBuffer < bytes) {
        // No sample of this pin is out while it sits here: the buffers can be made anew.
        m_allocator->Decommit();
        props.cbBuffer = bytes;
        ALLOCATOR_PROPERTIES actual = {};
        hr = m_allocator->SetProperties(&props, &actual);
        if (SUCCEEDED(hr) && actual.cbBuffer < bytes)
            hr = VFW_E_SIZENOTSET;
        // Committed again before hr is examined, so a failed resize does not leave the allocator
        // decommitted.
        const HRESULT committed = m_allocator->Commit();
        if (FAILED(hr))
            return hr;
        if (FAILED(committed))
            return committed;
    }
    // The base version is called on purpose: this class's own would look the size up in the
    // resolution list and could refuse it or switch the camera.
    hr = CSourceStream::SetMediaType(&type);
    if (FAILED(hr))
        return hr;
    // Remembered for the loop, which attaches the new type to the next sample that gets filled.
    m_typeChanged = true;
    return S_OK;
}

// Runs until a stop command (S_FALSE), a receiver that refuses a sample (S_OK) or an error, which
// AbortStream has already reported.
HRESULT CKpxPin::DoBufferProcessingLoop()
{
    for (;;) {
        Command command;
        // Commands come first in every pass, and waiting ones are handled before another frame is
        // started. The failure paths below return here too, so a stop is noticed even when no
        // buffer or frame can be had.
        if (CheckRequest(&command)) {
            if (!HandleCommand(command))
                return S_FALSE;
            continue;
        }
        // Must stay ahead of GetDeliveryBuffer: it may remake the allocator's buffers, which
        // requires that this pass holds no sample yet.
        if (!m_still) {
            const HRESULT followed = FollowCameraSize();
            if (FAILED(followed))
                return AbortStream(followed);
        }
        IMediaSample* sample = nullptr;
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) {
            Sleep(kRetrySleepMs);
            continue;
        }
        const HRESULT hr = FillBuffer(sample);
        if (hr == S_OK) {
            // The receiver learns of the new format from the sample itself, so the type is
            // attached before delivery, and to the first sample of that size alone.
            if (m_typeChanged) {
                sample->SetMediaType(const_cast<CMediaType*>(&CurrentMediaType()));
                m_typeChanged = false;
            }
            const HRESULT delivered = Deliver(sample);
            sample->Release();
            // The downstream refused: the stream ends quietly.
            if (delivered != S_OK)
                return S_OK;
            continue;
        }
        // Every path gives the sample back; a reference kept here would soon use up the few
        // buffers of the allocator.
        sample->Release();
        // Anything other than S_OK and S_FALSE is a real failure and ends the stream.
        if (hr != S_FALSE)
            return AbortStream(hr);
        // The preview found no frame: a short pause, so the loop never spins. The still pin's
        // S_FALSE is a command that came while it waited, answered next.
        if (!m_still)
            Sleep(kRetrySleepMs);
    }
}

}  // namespace halvec
