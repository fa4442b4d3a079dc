#pragma once
// A worker thread driven by synchronous commands: the caller posts a request and waits for the
// worker's reply. The request event is manual-reset and only Reply resets it, so a pending
// command stays visible (CheckRequest does not consume it) and its event handle can be waited
// on by code the worker calls while it is busy.

#include <atomic>

#include "dshow_base/crit_sec.h"
#include "dshow_base/dshow_platform.h"
#include "os/event.h"

namespace halvec {

class CAMThread {
public:
    CAMThread();
    virtual ~CAMThread();
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;

    // Starts the worker; false when one exists already or the system refused.
    bool Create();
    // Posts a request and waits for the reply. E_FAIL when there is no worker, or when the
    // worker ends without replying.
    DWORD CallWorker(DWORD request);
    // The same with a bounded wait: a request the worker has not taken up within timeoutMs (it
    // is busy where it does not look for requests, say blocked in a delivery) is withdrawn, and
    // the answer is VFW_E_TIMEOUT; a request it took up is waited for to its reply.
    DWORD CallWorkerFor(DWORD request, DWORD timeoutMs);
    // Waits for the worker to end and closes its handle; nothing without a worker.
    void Close();
    bool ThreadExists() const;
    HANDLE ThreadHandle() const { return m_thread.load(); }

    // Worker side.
    DWORD GetRequest();
    // True, with the request, while a command waits for its reply.
    bool CheckRequest(DWORD* request);
    void Reply(DWORD result);
    HANDLE GetRequestHandle() const { return static_cast<HANDLE>(m_requestEvent.nativeHandle()); }
    // The same event for code of the camera stack that waits on os::Event objects.
    os::Event* GetRequestEvent() { return &m_requestEvent; }
    DWORD GetRequestParam() const { return m_request; }

protected:
    virtual DWORD ThreadProc() = 0;

private:
    static DWORD WINAPI InitialThreadProc(LPVOID self);

    DWORD Call(DWORD request, DWORD timeoutMs);

    CCritSec m_accessLock;   // one caller at a time; also guards the thread handle
    CCritSec m_requestLock;  // the request's hand-over between caller and worker
    bool m_taken = false;    // the worker has seen the pending request
    std::atomic<HANDLE> m_thread{nullptr};
    os::Event m_requestEvent{true, false};  // manual reset, set by CallWorker, reset by Reply
    HANDLE m_replyEvent;                    // auto reset, set by Reply
    DWORD m_request = 0;
    DWORD m_result = 0;
};

}  // namespace halvec
