#pragma once
// IPin and IQualityControl for the pins of a CBaseFilter: connection with media-type
// negotiation (the receiver's types first, then our own), media-type enumeration, pin
// information. Pins live as long as their filter and hand their reference counting to it.

#include <atomic>
#include <string>

#include "dshow_base/crit_sec.h"
#include "dshow_base/media_type.h"
#include "dshow_base/unknown.h"

namespace halvec {

class CBaseFilter;

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    CBasePin(const wchar_t* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* hr, const wchar_t* pinName,
             PIN_DIRECTION direction);
    ~CBasePin() override;

    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
    // IQualityControl
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality q) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* sink) override;

    // S_OK accepts the type; anything else refuses it.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // Records the connection type; derived pins apply it first and then call this.
    virtual HRESULT SetMediaType(const CMediaType* type);
    // The type offered at a position: S_OK, VFW_S_NO_MORE_ITEMS past the end, or a failure.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Bumped when the set of offered types changes, so that type enumerators notice.
    virtual LONG GetMediaTypeVersion() { return typeVersion_; }

    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }

    // State changes, called by the filter for connected pins under its state lock.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME start) { return S_OK; }

    bool IsConnected() const { return connected_.load() != nullptr; }
    IPin* GetConnected() const { return connected_.load(); }
    bool IsStopped() const;
    const CMediaType& CurrentMediaType() const { return mt_; }
    const std::wstring& Name() const { return name_; }
    CBaseFilter* Filter() const { return filter_; }
    PIN_DIRECTION Direction() const { return direction_; }

protected:
    void IncrementTypeVersion() { ++typeVersion_; }
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType& type);

    CBaseFilter* filter_;
    CCritSec* lock_;
    CMediaType mt_;
    REFERENCE_TIME segmentStart_ = 0;
    REFERENCE_TIME segmentStop_ = 0;
    double segmentRate_ = 1.0;

private:
    void DropConnection();

    std::wstring name_;
    PIN_DIRECTION direction_;
    // Owned reference while connected; changed under the state lock, read by any thread.
    std::atomic<IPin*> connected_{nullptr};
    IQualityControl* qualitySink_ = nullptr;  // weak, as the interface's contract says
    LONG typeVersion_ = 1;
};

}  // namespace halvec
