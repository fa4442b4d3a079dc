/*
 * Keeps the state, clock and graph membership of a filter whose pins a derived class supplies
 * through GetPinCount and GetPin. Leaving the stopped state activates the connected pins, running
 * hands them the start time, and stopping deactivates them; m_state is written after the pin
 * calls, so a reader sees the old state until a transition is done. Changes are made under m_lock,
 * while GetState and NotifyEvent read atomics without it and so do not wait for a transition in
 * progress.
 */
#include "dshow_base/base_filter.h"

#include <cwchar>
#include <new>

#include "dshow_base/base_pin.h"
#include "dshow_base/enum_pins.h"
#include "dshow_base/filter_registration.h"

namespace halvec {

CBaseFilter::CBaseFilter(const wchar_t* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(objectName, outer), m_lock(lock), m_clsid(clsid)
{
}

CBaseFilter::~CBaseFilter()
{
    if (m_pClock)
        m_pClock->Release();
}

HRESULT STDMETHODCALLTYPE CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The three interfaces form one inheritance chain, so a single IBaseFilter pointer answers for
    // each of them.
    if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) || IsEqualIID(iid, IID_IPersist)) {
        return GetInterface(static_cast<IBaseFilter*>(this), out);
    }
    if (IsEqualIID(iid, IID_IAMovieSetup))
        return GetInterface(static_cast<IAMovieSetup*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = m_clsid;
    return S_OK;
}

// Goes on past a pin that fails, so that each connected pin is told to stop. The first failure is
// returned, but the filter counts as stopped either way.
HRESULT STDMETHODCALLTYPE CBaseFilter::Stop()
{
    CAutoLock lock(m_lock);
    HRESULT result = S_OK;
    if (m_state != State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            const HRESULT hr = pin->Inactive();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    }
    m_state = State_Stopped;
    return result;
}

// Pins are activated only when coming from the stopped state; from running, only m_state changes
// and no pin is called.
HRESULT STDMETHODCALLTYPE CBaseFilter::Pause()
{
    CAutoLock lock(m_lock);
    if (m_state == State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            const HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                // The filter stays stopped, so a later Stop would not reach the pins that did
                // start: take them down now.
                for (int j = 0; j < i; ++j) {
                    CBasePin* started = GetPin(j);
                    if (started && started->IsConnected())
                        started->Inactive();
                }
                return hr;
            }
        }
    }
    m_state = State_Paused;
    return S_OK;
}

// From stopped, the filter passes through Pause first, which takes m_lock again on the same
// thread, so the lock has to be re-entrant. If a pin refuses to run, the state stays paused, and a
// later Stop still reaches the pins. A call while already running only stores the new start time.
HRESULT STDMETHODCALLTYPE CBaseFilter::Run(REFERENCE_TIME start)
{
    CAutoLock lock(m_lock);
    m_start = start;
    if (m_state == State_Stopped) {
        const HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    if (m_state != State_Running) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            const HRESULT hr = pin->Run(start);
            if (FAILED(hr))
                return hr;
        }
    }
    m_state = State_Running;
    return S_OK;
}

// The timeout is ignored: Pause, Run and Stop finish their pin calls before they return, so there
// is no pending transition to wait for.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetState(DWORD, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    *state = m_state;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::SetSyncSource(IReferenceClock* clock)
{
    CAutoLock lock(m_lock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot drop its last reference.
    if (clock)
        clock->AddRef();
    if (m_pClock)
        m_pClock->Release();
    m_pClock = clock;
    return S_OK;
}

// The caller receives its own reference and must release it. Without a clock the result is still
// S_OK, with a null pointer.
HRESULT STDMETHODCALLTYPE CBaseFilter::GetSyncSource(IReferenceClock** clock)
{
    if (!clock)
        return E_POINTER;
    CAutoLock lock(m_lock);
    *clock = m_pClock;
    if (m_pClock)
        m_pClock->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::EnumPins(IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    *pins = nullptr;
    auto* e = new (std::nothrow) CEnumPins(this, nullptr);
    if (!e)
        return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(pins));
}

// A pin's name serves as its id; if two pins share a name, the first in GetPin order is returned.
HRESULT STDMETHODCALLTYPE CBaseFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    CAutoLock lock(m_lock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* p = GetPin(i);
        if (p && p->Name() == id) {
            return GetInterface(static_cast<IPin*>(p), reinterpret_cast<void**>(pin));
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryFilterInfo(FILTER_INFO* info)
{
    if (!info)
        return E_POINTER;
    CAutoLock lock(m_lock);
    // Cut to the field, always terminated.
    const std::size_t n = m_name.size() < MAX_FILTER_NAME - 1 ? m_name.size() : MAX_FILTER_NAME - 1;
    // MAX_FILTER_NAME is 128, so a name of 200 characters is cut to 127 and the terminator lands
    // at index 127; a name of 5 gets it at index 5.
    std::wmemcpy(info->achName, m_name.c_str(), n);
    info->achName[n] = L'\0';
    info->pGraph = m_graph;
    // The reference belongs to the caller, who has to release info->pGraph when it is not null.
    if (m_graph)
        m_graph->AddRef();
    return S_OK;
}

// A null graph means the filter is leaving, which clears the sink as well. A graph without
// IMediaEventSink is accepted too; NotifyEvent then returns E_NOTIMPL.
HRESULT STDMETHODCALLTYPE CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    CAutoLock lock(m_lock);
    m_graph = graph;
    m_sink = nullptr;
    if (graph) {
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
            m_sink = sink;
            // Released at once to keep the pointer weak; it stays usable because the graph
            // outlives the filter's membership in it.
            sink->Release();
        }
    }
    m_name = name ? name : L"";
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CBaseFilter::QueryVendorInfo(LPWSTR* info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

// S_FALSE tells the caller that there was no setup data and nothing was registered.
HRESULT STDMETHODCALLTYPE CBaseFilter::Register()
{
    const FilterSetup* setup = GetSetupData();
    if (!setup)
        return S_FALSE;
    return RegisterFilterSetup(*setup, true);
}

HRESULT STDMETHODCALLTYPE CBaseFilter::Unregister()
{
    const FilterSetup* setup = GetSetupData();
    if (!setup)
        return S_FALSE;
    return RegisterFilterSetup(*setup, false);
}

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2)
{
    // Called on streaming threads while a host thread may hold the state lock waiting for
    // them, so no lock here; the sink changes only while the filter is stopped.
    IMediaEventSink* sink = m_sink;
    if (!sink)
        return E_NOTIMPL;
    // For EC_COMPLETE the second parameter names the filter that finished, so whatever the caller
    // passed is replaced.
    if (code == EC_COMPLETE)
        param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(code, param1, param2);
}

bool CBaseFilter::IsActive()
{
    // One read into a local, so that both comparisons judge the same state even if another thread
    // changes it in between.
    const FILTER_STATE state = m_state;
    return state == State_Paused || state == State_Running;
}

bool CBaseFilter::IsStopped() { return m_state == State_Stopped; }

FILTER_STATE CBaseFilter::State() { return m_state; }

}  // namespace halvec
