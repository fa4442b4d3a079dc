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
    virtual LONG GetMediaTypeVersion() { return m_typeVersion; }

    virtual HRESULT CheckConnect(IPin* pin);
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT CompleteConnect(IPin* receivePin) { return S_OK; }

    // State changes, called by the filter for connected pins under its state lock.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME start) { return S_OK; }

    bool IsConnected() const { return m_connected.load() != nullptr; }
    IPin* GetConnected() const { return m_connected.load(); }
    bool IsStopped() const;
    const CMediaType& CurrentMediaType() const { return m_mt; }
    const std::wstring& Name() const { return m_name; }
    CBaseFilter* Filter() const { return m_filter; }
    PIN_DIRECTION Direction() const { return m_direction; }

protected:
    void IncrementTypeVersion() { ++m_typeVersion; }
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* partial);
    HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType& type);

    CBaseFilter* m_filter;
    CCritSec* m_lock;
    CMediaType m_mt;
    REFERENCE_TIME m_segmentStart = 0;
    REFERENCE_TIME m_segmentStop = 0;
    double m_segmentRate = 1.0;

private:
    void DropConnection();

    std::wstring m_name;
    PIN_DIRECTION m_direction;
    // Owned reference while connected; changed under the state lock, read by any thread.
    std::atomic<IPin*> m_connected{nullptr};
    IQualityControl* m_qualitySink = nullptr;  // weak, as the interface's contract says
    LONG m_typeVersion = 1;
};

}  // namespace halvec
