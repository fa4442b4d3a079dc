#pragma once
// IBaseFilter (with IMediaFilter and IPersist) and IAMovieSetup for a filter whose pins are
// CBasePin objects: state changes that activate the pins one after another, the reference
// clock, graph membership and event notification through the graph's IMediaEventSink.

#include <atomic>
#include <string>

#include "dshow_base/crit_sec.h"
#include "dshow_base/unknown.h"

namespace halvec {

class CBasePin;
struct FilterSetup;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // lock: the filter's state lock, shared with its pins; it must outlive the filter.
    CBaseFilter(const wchar_t* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
    ~CBaseFilter() override;

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
    // IAMovieSetup: registers the filter from GetSetupData in the legacy filter category.
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;
    // Bumped whenever the pin set changes, so that pin enumerators notice.
    virtual LONG GetPinVersion() { return m_pinVersion; }
    virtual const FilterSetup* GetSetupData() { return nullptr; }

    // Sends an event to the graph; E_NOTIMPL when the filter is in no graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    bool IsActive();
    bool IsStopped();
    FILTER_STATE State();
    CCritSec* pStateLock() const { return m_lock; }
    IFilterGraph* Graph() const { return m_graph; }
    IReferenceClock* Clock() const { return m_pClock; }
    REFERENCE_TIME StartTime() const { return m_start; }

protected:
    void IncrementPinVersion() { ++m_pinVersion; }

    CCritSec* m_lock;
    std::atomic<FILTER_STATE> m_state{State_Stopped};  // read without the lock by GetState
    REFERENCE_TIME m_start = 0;

private:
    CLSID m_clsid;
    IReferenceClock* m_pClock = nullptr;  // owned reference
    // The graph owns the filter; holding references back would make a cycle, so both are weak.
    IFilterGraph* m_graph = nullptr;
    std::atomic<IMediaEventSink*> m_sink{nullptr};
    std::wstring m_name;
    LONG m_pinVersion = 1;
};

}  // namespace halvec
