#pragma once
// The output pin of a CSource with its own streaming thread: Active starts the thread and
// sends INIT (OnThreadCreate) and PAUSE (the buffer loop); Inactive decommits the allocator
// first, so a thread waiting for a buffer wakes up, then sends STOP and EXIT.

#include "dshow_base/am_thread.h"
#include "dshow_base/base_output_pin.h"

namespace halvec {

class CSource;

class CSourceStream : public CAMThread, public CBaseOutputPin {
public:
    enum Command : DWORD { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

    // Adds the pin to the filter; a failure is reported through hr.
    CSourceStream(const wchar_t* objectName, HRESULT* hr, CSource* filter, const wchar_t* pinName);
    ~CSourceStream() override;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Accepts exactly the types the pin offers.
    HRESULT CheckMediaType(const CMediaType* type) override;

    // Synchronous commands to the thread; E_FAIL when it does not run.
    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
    using CBaseOutputPin::Run;  // the filter's state change, not the thread command

    Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
    bool CheckRequest(Command* command);

protected:
    // Fills one sample: S_OK delivers it, S_FALSE ends the stream (end of stream sent), a
    // failure ends it with end of stream and EC_ERRORABORT.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    // Streams until a STOP arrives (S_FALSE, the STOP left pending for ThreadProc to answer)
    // or the stream ends on its own (S_OK, or the failure that ended it).
    virtual HRESULT DoBufferProcessingLoop();

    DWORD ThreadProc() override;

    CSource* m_pFilter;
};

}  // namespace halvec
