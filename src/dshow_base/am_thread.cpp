/*
 * Runs a worker thread that answers one command at a time. Call posts a request under
 * m_requestLock and waits; the worker takes it through GetRequest or CheckRequest and answers with
 * Reply, which ends the wait. m_accessLock is held for the whole exchange, so callers queue up.
 * The worker must not use CallWorker or Close itself, as it would wait for its own reply or its
 * own end.
 */
#include "dshow_base/am_thread.h"

namespace halvec {

CAMThread::CAMThread() : m_replyEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CAMThread::~CAMThread()
{
    Close();
    if (m_replyEvent)
        CloseHandle(m_replyEvent);
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID self) { return static_cast<CAMThread*>(self)->ThreadProc(); }

// A worker that has ended still counts as existing until Close clears its handle. Both events are
// reset so that no signal left from an earlier worker reaches the new one.
bool CAMThread::Create()
{
    CAutoLock lock(&m_accessLock);
    if (m_thread || !GetRequestHandle() || !m_replyEvent)
        return false;
    m_requestEvent.reset();
    ResetEvent(m_replyEvent);
    DWORD id = 0;
    m_thread = CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &id);
    return m_thread.load() != nullptr;
}

DWORD CAMThread::CallWorker(DWORD request) { return Call(request, INFINITE); }

DWORD CAMThread::CallWorkerFor(DWORD request, DWORD timeoutMs) { return Call(request, timeoutMs); }

DWORD CAMThread::Call(DWORD request, DWORD timeoutMs)
{
    CAutoLock lock(&m_accessLock);
    if (!m_thread)
        return static_cast<DWORD>(E_FAIL);
    {
        CAutoLock hand(&m_requestLock);
        m_request = request;
        m_taken = false;
        m_requestEvent.set();
    }
    // Waiting on the thread too: a worker that ended cannot reply, and must not hang us.
    HANDLE waits[2] = {m_replyEvent, m_thread.load()};
    // The reply event comes first because the lowest signalled index is returned: a worker that
    // replies and ends at once still counts as having replied.
    DWORD w = WaitForMultipleObjects(2, waits, FALSE, timeoutMs);
    if (w == WAIT_TIMEOUT) {
        {
            CAutoLock hand(&m_requestLock);
            if (!m_taken) {
                m_requestEvent.reset();
                return static_cast<DWORD>(VFW_E_TIMEOUT);
            }
        }
        // Taken up: the reply follows.
        w = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    if (w != WAIT_OBJECT_0) {
        m_requestEvent.reset();
        return static_cast<DWORD>(E_FAIL);
    }
    return m_result;
}

// Only waits, without asking the worker to end, so a request that makes ThreadProc return has to
// come first.
void CAMThread::Close()
{
    CAutoLock lock(&m_accessLock);
    if (!m_thread)
        return;
    WaitForSingleObject(m_thread.load(), INFINITE);
    CloseHandle(m_thread.exchange(nullptr));
}

bool CAMThread::ThreadExists() const { return m_thread.load() != nullptr; }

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
    // Call withdraws a request under this same lock, so the second look settles the race: either
    // the request is gone, or m_taken commits the caller to wait for the reply.
    CAutoLock hand(&m_requestLock);
    if (WaitForSingleObject(GetRequestHandle(), 0) != WAIT_OBJECT_0)
        return false;  // withdrawn
    m_taken = true;
    if (request)
        *request = m_request;
    return true;
}

void CAMThread::Reply(DWORD result)
{
    CAutoLock hand(&m_requestLock);
    m_result = result;
    // Cleared before the caller is woken, so that this reset cannot wipe out the caller's next
    // request.
    m_requestEvent.reset();
    SetEvent(m_replyEvent);
}

}  // namespace halvec
