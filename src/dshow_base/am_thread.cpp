#include "dshow_base/am_thread.h"

namespace halvec {

CAMThread::CAMThread() : replyEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CAMThread::~CAMThread()
{
    Close();
    if (replyEvent_)
        CloseHandle(replyEvent_);
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID self) { return static_cast<CAMThread*>(self)->ThreadProc(); }

bool CAMThread::Create()
{
    CAutoLock lock(&accessLock_);
    if (thread_ || !GetRequestHandle() || !replyEvent_)
        return false;
    requestEvent_.reset();
    ResetEvent(replyEvent_);
    DWORD id = 0;
    thread_ = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &id);
    return thread_.load() != nullptr;
}

DWORD CAMThread::CallWorker(DWORD request) { return Call(request, INFINITE); }

DWORD CAMThread::CallWorkerFor(DWORD request, DWORD timeoutMs) { return Call(request, timeoutMs); }

DWORD CAMThread::Call(DWORD request, DWORD timeoutMs)
{
    CAutoLock lock(&accessLock_);
    if (!thread_)
        return static_cast<DWORD>(E_FAIL);
    {
        CAutoLock hand(&requestLock_);
        request_ = request;
        taken_ = false;
        requestEvent_.set();
    }
    // Waiting on the thread too: a worker that ended cannot reply, and must not hang us.
    HANDLE waits[2] = {replyEvent_, thread_.load()};
    DWORD w = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (w == WAIT_TIMEOUT) {
        {
            CAutoLock hand(&requestLock_);
            if (!taken_) {
                requestEvent_.reset();
                return static_cast<DWORD>(VFW_E_TIMEOUT);
            }
        }
        // Taken up: the reply follows.
        w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    if (w != WAIT_OBJECT_0) {
        requestEvent_.reset();
        return static_cast<DWORD>(E_FAIL);
    }
    return result_;
}

void CAMThread::Close()
{
    CAutoLock lock(&accessLock_);
    if (!thread_)
        return;
    WaitForSingleObject(thread_.load(), INFINITE);
    CloseHandle(thread_.exchange(nullptr));
}

bool CAMThread::ThreadExists() const { return thread_.load() != nullptr; }

DWORD CAMThread::GetRequest()
{
    for (;;) {
        WaitForSingleObject(GetRequestHandle(), INFINITE);
        DWORD request = 0;
        // A request withdrawn between the wake and here is waited past.
        if (CheckRequest(&request))
            return request;
    }
}

bool CAMThread::CheckRequest(DWORD* request)
{
    if (WaitForSingleObject(GetRequestHandle(), 0) != WAIT_OBJECT_0)
        return false;
    CAutoLock hand(&requestLock_);
    if (WaitForSingleObject(GetRequestHandle(), 0) != WAIT_OBJECT_0)
        return false;  // withdrawn
    taken_ = true;
    if (request)
        *request = request_;
    return true;
}

void CAMThread::Reply(DWORD result)
{
    CAutoLock hand(&requestLock_);
    result_ = result;
    requestEvent_.reset();
    SetEvent(replyEvent_);
}

}  // namespace halvec
