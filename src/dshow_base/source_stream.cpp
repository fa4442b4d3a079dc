#include "dshow_base/source_stream.h"

#include "dshow_base/source.h"

namespace halvec {

namespace {

// How long the loop waits before asking again for a buffer the allocator refused: long enough
// not to spin, short enough that a STOP is seen at once.
constexpr DWORD kBufferRetryMs = 1;

}  // namespace

CSourceStream::CSourceStream(const wchar_t* objectName, HRESULT* hr, CSource* filter, const wchar_t* pinName)
    : CBaseOutputPin(objectName, filter, filter->pStateLock(), hr, pinName), m_pFilter(filter)
{
    const HRESULT added = filter->AddPin(this);
    if (FAILED(added) && hr)
        *hr = added;
}

CSourceStream::~CSourceStream() { m_pFilter->RemovePin(this); }

bool CSourceStream::CheckRequest(Command* command)
{
    DWORD request = 0;
    if (!CAMThread::CheckRequest(&request))
        return false;
    if (command)
        *command = static_cast<Command>(request);
    return true;
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock lock(m_lock);
    for (int i = 0;; ++i) {
        CMediaType offered;
        if (GetMediaType(i, &offered) != S_OK)
            return E_INVALIDARG;
        if (offered == *type)
            return S_OK;
    }
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_lock);
    if (!IsConnected())
        return S_OK;
    if (ThreadExists())
        return S_FALSE;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    if (!Create()) {
        CBaseOutputPin::Inactive();
        return E_FAIL;
    }
    hr = Init();
    if (FAILED(hr)) {
        // The thread has ended after OnThreadDestroy; close it so a later activation starts a
        // new one instead of finding this one "still there".
        Close();
        CBaseOutputPin::Inactive();
        return hr;
    }
    return Pause();
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_lock);
    if (!IsConnected())
        return S_OK;
    // Decommit first: a thread blocked in GetBuffer returns and can take the STOP.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        const HRESULT hrStop = Stop();
        if (FAILED(hrStop) && SUCCEEDED(hr))
            hr = hrStop;
        const HRESULT hrExit = Exit();
        if (FAILED(hrExit) && SUCCEEDED(hr))
            hr = hrExit;
        Close();
    }
    return hr;
}

DWORD CSourceStream::ThreadProc()
{
    for (;;) {
        const Command command = GetRequest();
        if (command == CMD_INIT)
            break;
        if (command == CMD_EXIT) {
            Reply(S_OK);
            return 0;
        }
        Reply(static_cast<DWORD>(E_UNEXPECTED));
    }

    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    // Set when the loop ended by itself (error, end of stream, refused delivery): from then on
    // PAUSE and RUN are answered without streaming again until a STOP, so a paused-and-resumed
    // stream does not deliver after its end or report its error twice.
    bool ended = false;
    for (;;) {
        const Command command = GetRequest();
        switch (command) {
        case CMD_EXIT:
            Reply(S_OK);
            OnThreadDestroy();
            return 0;
        case CMD_PAUSE:
        case CMD_RUN:
            Reply(S_OK);
            if (!ended) {
                OnThreadStartPlay();
                // S_FALSE: a STOP is waiting for its reply; anything else ended the stream.
                ended = DoBufferProcessingLoop() != S_FALSE;
            }
            break;
        case CMD_STOP:
            Reply(S_OK);
            ended = false;
            break;
        default:
            Reply(static_cast<DWORD>(E_UNEXPECTED));
            break;
        }
    }
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    for (;;) {
        Command command;
        if (CheckRequest(&command)) {
            if (command == CMD_STOP)
                return S_FALSE;
            Reply(command == CMD_PAUSE || command == CMD_RUN ? S_OK : static_cast<DWORD>(E_UNEXPECTED));
            continue;
        }
        IMediaSample* sample = nullptr;
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr) || !sample) {
            Sleep(kBufferRetryMs);
            continue;
        }
        hr = FillBuffer(sample);
        if (hr == S_OK) {
            hr = Deliver(sample);
            sample->Release();
            // The downstream refused: the stream ends quietly.
            if (hr != S_OK)
                return S_OK;
            continue;
        }
        sample->Release();
        DeliverEndOfStream();
        if (hr == S_FALSE)
            return S_OK;
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        return hr;
    }
}

}  // namespace halvec
