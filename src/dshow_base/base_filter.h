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
    virtual LONG GetPinVersion() { return pinVersion_; }
    virtual const FilterSetup* GetSetupData() { return nullptr; }

    // Sends an event to the graph; E_NOTIMPL when the filter is in no graph.
    HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

    bool IsActive();
    bool IsStopped();
    FILTER_STATE State();
    CCritSec* pStateLock() const { return lock_; }
    IFilterGraph* Graph() const { return graph_; }
    IReferenceClock* Clock() const { return clock_; }
    REFERENCE_TIME StartTime() const { return start_; }

protected:
    void IncrementPinVersion() { ++pinVersion_; }

    CCritSec* lock_;
    std::atomic<FILTER_STATE> state_{State_Stopped};  // read without the lock by GetState
    REFERENCE_TIME start_ = 0;

private:
    CLSID clsid_;
    IReferenceClock* clock_ = nullptr;  // owned reference
    // The graph owns the filter; holding references back would make a cycle, so both are weak.
    IFilterGraph* graph_ = nullptr;
    std::atomic<IMediaEventSink*> sink_{nullptr};
    std::wstring name_;
    LONG pinVersion_ = 1;
};

}  // namespace halvec
