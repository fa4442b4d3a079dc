// The base classes on their own: media-type ownership and format checks, COM identity and
// aggregation, the class factory protocol, the command thread, enumerators, and the slot order
// of the self-declared capture control interfaces.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <utility>
#include <vector>

#include "dshow_base/am_thread.h"
#include "dshow_base/class_factory.h"
#include "dshow_base/com_ptr.h"
#include "dshow_base/media_type.h"
#include "dshow_base/video_capture_interfaces.h"
#include "test_source_filter.h"
#include "test_source_pin.h"
#include "test_still_pin.h"

using namespace halvec;
using namespace halvec::test;

namespace {

class ComScope {
public:
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

// A plain IUnknown that counts its references; stands in for an aggregating outer object or
// for a media type's pUnk.
class CountingUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    ULONG refs = 1;
};

// An aggregatable object with one face.
class PersistObject : public CUnknown, public IPersist {
public:
    explicit PersistObject(IUnknown* outer) : CUnknown(L"PersistObject", outer) {}
    HALVEC_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IPersist))
            return GetInterface(static_cast<IPersist*>(this), out);
        return CUnknown::NonDelegatingQueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        *clsid = CLSID_NULL;
        return S_OK;
    }
    ULONG Refs() const { return RefCount(); }
};

IUnknown* innerUnknown(PersistObject* o) { return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(o)); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Media types

TEST(MediaType, CopiesOwnTheirFormatBlockAndPunk)
{
    ComScope com;
    CountingUnknown unk;
    CMediaType original;
    BuildRgb24Type(64, 48, 10000, &original);
    original.pUnk = &unk;
    unk.AddRef();  // the type's own reference
    {
        CMediaType copy(original);
        EXPECT_EQ(unk.refs, 3u);
        EXPECT_NE(copy.pbFormat, original.pbFormat);
        EXPECT_TRUE(copy == original);
        AM_MEDIA_TYPE* task = CreateMediaType(&copy);
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(unk.refs, 4u);
        EXPECT_EQ(task->cbFormat, sizeof(VIDEOINFOHEADER));
        DeleteMediaType(task);
        EXPECT_EQ(unk.refs, 3u);
        CMediaType assigned;
        assigned = copy;
        EXPECT_EQ(unk.refs, 4u);
    }
    EXPECT_EQ(unk.refs, 2u);
    original.Clear();
    EXPECT_EQ(unk.refs, 1u);
    EXPECT_EQ(original.pbFormat, nullptr);
    EXPECT_EQ(original.cbFormat, 0u);
    DeleteMediaType(nullptr);  // allowed
}

TEST(MediaType, FormatBlocksAreReadOnlyWhenLargeEnough)
{
    ComScope com;
    alignas(8) BYTE block[sizeof(VIDEOINFOHEADER2) + 8] = {};
    struct Case {
        const char* what;
        GUID formattype;
        ULONG cbFormat;
        bool withBlock;
        bool readable;
    };
    const Case cases[] = {
        {"VideoInfo, full block", FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), true, true},
        {"VideoInfo, one byte short", FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER) - 1, true, false},
        {"VideoInfo, only a BITMAPINFOHEADER", FORMAT_VideoInfo, sizeof(BITMAPINFOHEADER), true, false},
        {"VideoInfo, size without block", FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), false, false},
        {"VideoInfo2, full block", FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER2), true, true},
        {"VideoInfo2, VIDEOINFOHEADER-sized", FORMAT_VideoInfo2, sizeof(VIDEOINFOHEADER), true, false},
        {"no format type", FORMAT_None, sizeof(VIDEOINFOHEADER2), true, false},
    };
    for (const Case& c : cases) {
        AM_MEDIA_TYPE t = {};
        t.majortype = MEDIATYPE_Video;
        t.formattype = c.formattype;
        t.cbFormat = c.cbFormat;
        t.pbFormat = c.withBlock ? block : nullptr;
        EXPECT_EQ(VideoBitmapHeader(t) != nullptr, c.readable) << c.what;
    }
    // The header sits where each layout puts it.
    AM_MEDIA_TYPE t = {};
    t.formattype = FORMAT_VideoInfo2;
    t.cbFormat = sizeof(VIDEOINFOHEADER2);
    t.pbFormat = block;
    EXPECT_EQ(reinterpret_cast<const BYTE*>(VideoBitmapHeader(t)), block + offsetof(VIDEOINFOHEADER2, bmiHeader));
}

TEST(MediaType, DibImageSizePadsRowsToFourBytes)
{
    struct Case {
        LONG w, h;
        WORD bits;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {1, 1, 24, 4},               // 3 bytes padded to 4
        {3, 2, 24, 24},              // 9 -> 12 per row
        {4, 3, 24, 36},              // 12 per row, no padding
        {64, -48, 24, 192 * 48},     // top-down counts |height|
        {1000, 1002, 24, 3006000},   // 3000 per row
        {1002, 1000, 24, 3008000},   // 3006 -> 3008 per row
        {6224, 4168, 24, 77824896},  // 18672 per row
        {5, 1, 32, 20},
        {100000, 100000, 24, 0},  // more than 4 GiB: refused
        {-1, 10, 24, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DibImageSize(c.w, c.h, c.bits), c.bytes) << c.w << "x" << c.h << "x" << c.bits;
    }
}

TEST(MediaType, PartialMatchIgnoresOpenFields)
{
    ComScope com;
    CMediaType full;
    BuildRgb24Type(32, 24, 0, &full);
    struct Case {
        const char* what;
        GUID major, sub, format;
        bool matches;
    };
    const Case cases[] = {
        {"everything open", GUID_NULL, GUID_NULL, GUID_NULL, true},
        {"major only", MEDIATYPE_Video, GUID_NULL, GUID_NULL, true},
        {"major and subtype", MEDIATYPE_Video, MEDIASUBTYPE_RGB24, GUID_NULL, true},
        {"other subtype", MEDIATYPE_Video, MEDIASUBTYPE_RGB32, GUID_NULL, false},
        {"other major", MEDIATYPE_Audio, GUID_NULL, GUID_NULL, false},
        {"other format", GUID_NULL, GUID_NULL, FORMAT_VideoInfo2, false},
    };
    for (const Case& c : cases) {
        AM_MEDIA_TYPE p = {};
        p.majortype = c.major;
        p.subtype = c.sub;
        p.formattype = c.format;
        EXPECT_EQ(full.MatchesPartial(p), c.matches) << c.what;
    }
    CMediaType otherSize;
    BuildRgb24Type(64, 48, 0, &otherSize);
    EXPECT_FALSE(full.MatchesPartial(otherSize));  // a format block must match byte for byte
    EXPECT_TRUE(full.MatchesPartial(full));
}

// ---------------------------------------------------------------------------------------------
// COM identity and aggregation

TEST(Unknown, StandAloneObjectHasOneIdentityAndCountsFromZero)
{
    const long before = CUnknown::ObjectCount();
    auto* object = new PersistObject(nullptr);
    EXPECT_EQ(CUnknown::ObjectCount(), before + 1);
    EXPECT_EQ(object->Refs(), 0u);
    EXPECT_FALSE(object->TryNonDelegatingAddRef());  // not yet handed out

    IPersist* persist = nullptr;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(object->Refs(), 1u);
    IUnknown* viaFace = nullptr;
    ASSERT_EQ(persist->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaFace)), S_OK);
    EXPECT_EQ(viaFace, innerUnknown(object));
    EXPECT_TRUE(object->TryNonDelegatingAddRef());
    EXPECT_EQ(object->Refs(), 3u);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(persist->QueryInterface(IID_IPin, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(persist->QueryInterface(IID_IPersist, nullptr), E_POINTER);
    object->NonDelegatingRelease();
    viaFace->Release();
    EXPECT_EQ(persist->Release(), 0u);
    EXPECT_EQ(CUnknown::ObjectCount(), before);
}

TEST(Unknown, AggregatedFacesDelegateToTheOuterObject)
{
    CountingUnknown outer;
    auto* inner = new PersistObject(&outer);
    // The outer object holds the inner unknown.
    IUnknown* innerIdentity = nullptr;
    ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerIdentity)), S_OK);
    EXPECT_EQ(innerIdentity, innerUnknown(inner));
    EXPECT_NE(innerIdentity, static_cast<IUnknown*>(&outer));
    EXPECT_EQ(inner->Refs(), 1u);

    IPersist* face = nullptr;
    ASSERT_EQ(innerIdentity->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&face)), S_OK);
    // The face's reference went to the outer object, not to the inner count.
    EXPECT_EQ(outer.refs, 2u);
    EXPECT_EQ(inner->Refs(), 1u);
    // Through a face, IUnknown is the outer identity.
    IUnknown* identity = nullptr;
    ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
    identity->Release();
    face->Release();
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_EQ(innerIdentity->Release(), 0u);  // destroys the inner object
}

namespace {

// An object kept in a cache (as a one-per-process filter is): its destructor takes the cache
// lock to clear the entry, after telling the test it has started.
struct Cache {
    CRITICAL_SECTION lock;
    CUnknown* entry = nullptr;
    HANDLE destroying = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

class CachedObject : public PersistObject {
public:
    explicit CachedObject(Cache* cache) : PersistObject(nullptr), cache_(cache) {}
    ~CachedObject() override
    {
        SetEvent(cache_->destroying);
        EnterCriticalSection(&cache_->lock);
        if (cache_->entry == this)
            cache_->entry = nullptr;
        LeaveCriticalSection(&cache_->lock);
    }

private:
    Cache* cache_;
};

DWORD WINAPI releaseOnThread(LPVOID object)
{
    static_cast<CUnknown*>(object)->NonDelegatingRelease();
    return 0;
}

}  // namespace

TEST(Unknown, ObjectBeingDestroyedCannotBeTakenFromACache)
{
    Cache cache;
    InitializeCriticalSection(&cache.lock);
    auto* object = new CachedObject(&cache);
    object->NonDelegatingAddRef();
    cache.entry = object;

    // The last release runs on another thread while this one holds the cache lock: the
    // destructor has begun and waits for the lock, the entry is still there.
    EnterCriticalSection(&cache.lock);
    HANDLE releaser = CreateThread(nullptr, 0, &releaseOnThread, object, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(cache.destroying, 10000), WAIT_OBJECT_0);
    ASSERT_EQ(cache.entry, object);
    EXPECT_FALSE(cache.entry->TryNonDelegatingAddRef());  // a creator must build a new object
    LeaveCriticalSection(&cache.lock);
    WaitForSingleObject(releaser, INFINITE);
    CloseHandle(releaser);
    EXPECT_EQ(cache.entry, nullptr);
    CloseHandle(cache.destroying);
    DeleteCriticalSection(&cache.lock);
}

// ---------------------------------------------------------------------------------------------
// Class factory

namespace {

struct CreatorLog {
    int calls = 0;
    HRESULT result = S_OK;
    PersistObject* shared = nullptr;
};
CreatorLog g_creator;

CUnknown* createPersist(IUnknown* outer, HRESULT* hr)
{
    ++g_creator.calls;
    *hr = g_creator.result;
    return new PersistObject(outer);
}

CUnknown* createShared(IUnknown*, HRESULT* hr)
{
    ++g_creator.calls;
    *hr = S_OK;
    return g_creator.shared->TryNonDelegatingAddRef() ? g_creator.shared : nullptr;
}

const CLSID kClsidA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x01}};
const CLSID kClsidShared = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x02}};

const CFactoryTemplate kTable[] = {
    {L"A", &kClsidA, &createPersist, nullptr, nullptr},
    {L"Shared", &kClsidShared, &createShared, nullptr, nullptr, true},
};

ComPtr<IClassFactory> factoryFor(REFCLSID clsid)
{
    ComPtr<IClassFactory> f;
    EXPECT_EQ(GetClassObjectFromTable(kTable, 2, clsid, IID_IClassFactory, f.putVoid()), S_OK);
    return f;
}

}  // namespace

TEST(ClassFactory, TableLookupAndInterfaces)
{
    void* out = reinterpret_cast<void*>(1);
    const CLSID unknown = {0x99999999, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(GetClassObjectFromTable(kTable, 2, unknown, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(GetClassObjectFromTable(kTable, 2, kClsidA, IID_IPersist, &out), E_NOINTERFACE);
    EXPECT_EQ(GetClassObjectFromTable(kTable, 2, kClsidA, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_TRUE(factoryFor(kClsidA));
}

TEST(ClassFactory, CreationProtocol)
{
    ComScope com;
    g_creator = {};
    const long before = CUnknown::ObjectCount();
    ComPtr<IClassFactory> factory = factoryFor(kClsidA);
    ASSERT_TRUE(factory);
    CountingUnknown outer;

    // Aggregation asks only for the inner IUnknown; the creator is not even called otherwise.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersist, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_creator.calls, 0);

    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    EXPECT_EQ(CUnknown::ObjectCount(), before + 1);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(CUnknown::ObjectCount(), before);

    // A creator reporting failure gets its object deleted.
    g_creator.result = E_ACCESSDENIED;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, &out), E_ACCESSDENIED);
    EXPECT_EQ(CUnknown::ObjectCount(), before);

    // A query the object cannot answer destroys it too.
    g_creator.result = S_OK;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPin, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CUnknown::ObjectCount(), before);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_OK);
    // An unbalanced unlock does not pin the module: the next lock still counts from zero.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST(ClassFactory, CreatorHoldingAReferenceHandsItOver)
{
    g_creator = {};
    auto* shared = new PersistObject(nullptr);
    shared->NonDelegatingAddRef();  // the cache's own holder
    g_creator.shared = shared;
    ComPtr<IClassFactory> factory = factoryFor(kClsidShared);
    IPersist* a = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&a)), S_OK);
    EXPECT_EQ(shared->Refs(), 2u);  // holder + caller, no reference left behind by the factory
    void* out = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPin, &out), E_NOINTERFACE);
    EXPECT_EQ(shared->Refs(), 2u);  // the failed query released what the creator took
    a->Release();
    EXPECT_EQ(shared->NonDelegatingRelease(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Command thread

namespace {

class EchoThread : public CAMThread {
public:
    // Doubles each request; request 0 ends the thread without a reply.
    DWORD ThreadProc() override
    {
        for (;;) {
            const DWORD request = GetRequest();
            DWORD seen = 0;
            pendingSeenTwice = CheckRequest(&seen) && seen == request && CheckRequest(nullptr);
            handleSetBeforeReply = WaitForSingleObject(GetRequestHandle(), 0) == WAIT_OBJECT_0;
            if (request == 0)
                return 0;
            Reply(request * 2);
        }
    }
    std::atomic<bool> pendingSeenTwice{false};
    std::atomic<bool> handleSetBeforeReply{false};
};

}  // namespace

TEST(AMThread, RequestStaysPendingUntilReplied)
{
    EchoThread t;
    EXPECT_EQ(t.CallWorker(5), static_cast<DWORD>(E_FAIL));  // no thread yet
    ASSERT_TRUE(t.Create());
    EXPECT_FALSE(t.Create());  // one worker at a time
    EXPECT_EQ(t.CallWorker(21), 42u);
    EXPECT_TRUE(t.pendingSeenTwice);
    EXPECT_TRUE(t.handleSetBeforeReply);
    // The reply reset the request event before it released the caller.
    EXPECT_EQ(WaitForSingleObject(t.GetRequestHandle(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(t.CallWorker(2), 4u);
    // The worker ends without replying: the caller gets E_FAIL instead of waiting forever.
    EXPECT_EQ(t.CallWorker(0), static_cast<DWORD>(E_FAIL));
    t.Close();
    EXPECT_FALSE(t.ThreadExists());
    EXPECT_EQ(t.CallWorker(1), static_cast<DWORD>(E_FAIL));
    ASSERT_TRUE(t.Create());  // a closed worker can be started again
    EXPECT_EQ(t.CallWorker(3), 6u);
    EXPECT_EQ(t.CallWorker(0), static_cast<DWORD>(E_FAIL));
    t.Close();
}

// ---------------------------------------------------------------------------------------------
// Enumerators

TEST(Enumerators, PinsAndMediaTypes)
{
    ComScope com;
    HRESULT hr = S_OK;
    auto* filter = new TestSourceFilter(nullptr, true, &hr);
    ASSERT_EQ(hr, S_OK);
    ComPtr<IBaseFilter> base;
    ASSERT_EQ(filter->NonDelegatingQueryInterface(IID_IBaseFilter, base.putVoid()), S_OK);

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(base->EnumPins(pins.put()), S_OK);
    IPin* got[3] = {};
    ULONG fetched = 0;
    EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0], static_cast<IPin*>(filter->CapturePin()));
    for (ULONG i = 0; i < fetched; ++i)
        got[i]->Release();
    EXPECT_EQ(pins->Next(2, got, nullptr), E_POINTER);
    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(1), S_OK);
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.put()), S_OK);
    IPin* one = nullptr;
    ASSERT_EQ(clone->Next(1, &one, nullptr), S_OK);
    EXPECT_EQ(one, static_cast<IPin*>(filter->StillPin()));
    one->Release();
    EXPECT_EQ(pins->Skip(5), S_FALSE);

    ComPtr<IPin> found;
    EXPECT_EQ(base->FindPin(L"~Still", found.put()), S_OK);
    EXPECT_EQ(found.get(), static_cast<IPin*>(filter->StillPin()));
    EXPECT_EQ(base->FindPin(L"Nothing", found.put()), VFW_E_NOT_FOUND);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(filter->CapturePin()->EnumMediaTypes(types.put()), S_OK);
    AM_MEDIA_TYPE* t[4] = {};
    ASSERT_EQ(types->Next(4, t, &fetched), S_FALSE);
    ASSERT_EQ(fetched, static_cast<ULONG>(kTestSizeCount));
    for (int i = 0; i < kTestSizeCount; ++i) {
        const BITMAPINFOHEADER* bih = VideoBitmapHeader(*t[i]);
        ASSERT_NE(bih, nullptr);
        EXPECT_EQ(bih->biWidth, kTestSizes[i].width);
        EXPECT_EQ(bih->biHeight, kTestSizes[i].height);
        DeleteMediaType(t[i]);
    }
    EXPECT_EQ(types->Next(1, t, nullptr), S_FALSE);
    EXPECT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Skip(2), S_OK);
    EXPECT_EQ(types->Skip(2), S_FALSE);

    // The pin set changed: both enumerators notice, Reset brings them back.
    filter->DropStillPin();
    EXPECT_EQ(pins->Next(1, &one, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    got[0]->Release();
}

// ---------------------------------------------------------------------------------------------
// Slot order of IVideoProcAmp and ICameraControl: each method called through the declared
// interface must land in the slot the system interface gives it (hosts call by slot).

namespace {

std::atomic<int> g_slot{-1};

template <int N>
HRESULT STDMETHODCALLTYPE recordSlot(void*)
{
    g_slot = N;
    return S_OK;
}

constexpr int kFakeSlots = 60;

template <int... N>
std::array<void*, sizeof...(N)> makeVtable(std::integer_sequence<int, N...>)
{
    return {reinterpret_cast<void*>(&recordSlot<N>)...};
}

struct FakeComObject {
    void* const* vtable;
};

template <typename I>
I* fakeInterface()
{
    static const std::array<void*, kFakeSlots> table = makeVtable(std::make_integer_sequence<int, kFakeSlots>{});
    static FakeComObject object{table.data()};
    return reinterpret_cast<I*>(&object);
}

int slotOf(const std::function<void()>& call)
{
    g_slot = -1;
    call();
    return g_slot;
}

}  // namespace

TEST(VideoCaptureInterfaces, VideoProcAmpSlots)
{
    IVideoProcAmp* p = fakeInterface<IVideoProcAmp>();
    LONG a = 0, b = 0, c = 0, d = 0, e = 0;
    // Thirteen groups of get, put, getRange from slot 3 on, in the system's group order.
#define GROUP(Name, first) \
    EXPECT_EQ(slotOf([&] { p->get_##Name(&a, &b); }), first) << #Name; \
    EXPECT_EQ(slotOf([&] { p->put_##Name(1, 2); }), first + 1) << #Name; \
    EXPECT_EQ(slotOf([&] { p->getRange_##Name(&a, &b, &c, &d, &e); }), first + 2) << #Name;
    GROUP(BacklightCompensation, 3)
    GROUP(Brightness, 6)
    GROUP(ColorEnable, 9)
    GROUP(Contrast, 12)
    GROUP(Gamma, 15)
    GROUP(Saturation, 18)
    GROUP(Sharpness, 21)
    GROUP(WhiteBalance, 24)
    GROUP(Gain, 27)
    GROUP(Hue, 30)
    GROUP(DigitalMultiplier, 33)
    GROUP(PowerlineFrequency, 36)
#undef GROUP
    EXPECT_EQ(slotOf([&] { p->get_WhiteBalanceComponent(&a, &b, &c); }), 39);
    EXPECT_EQ(slotOf([&] { p->put_WhiteBalanceComponent(1, 2, 3); }), 40);
    EXPECT_EQ(slotOf([&] { p->getRange_WhiteBalanceComponent(&a, &b, &c, &d, &e); }), 41);
}

TEST(VideoCaptureInterfaces, CameraControlSlots)
{
    ICameraControl* p = fakeInterface<ICameraControl>();
    LONG a = 0, b = 0, c = 0, d = 0, e = 0;
#define GET(Name, slot) EXPECT_EQ(slotOf([&] { p->get_##Name(&a, &b); }), slot) << "get_" #Name;
#define PUT(Name, slot) EXPECT_EQ(slotOf([&] { p->put_##Name(1, 2); }), slot) << "put_" #Name;
#define RANGE(Name, slot) EXPECT_EQ(slotOf([&] { p->getRange_##Name(&a, &b, &c, &d, &e); }), slot) << "getRange_" #Name;
#define GROUP(Name, first) GET(Name, first) PUT(Name, first + 1) RANGE(Name, first + 2)
    GROUP(Exposure, 3)
    GROUP(Focus, 6)
    GROUP(Iris, 9)
    GROUP(Zoom, 12)
    EXPECT_EQ(slotOf([&] { p->get_FocalLengths(&a, &b, &c); }), 15);
    GROUP(Pan, 16)
    GROUP(Tilt, 19)
    EXPECT_EQ(slotOf([&] { p->get_PanTilt(&a, &b, &c); }), 22);
    EXPECT_EQ(slotOf([&] { p->put_PanTilt(1, 2, 3); }), 23);
    GROUP(Roll, 24)
    GROUP(ExposureRelative, 27)
    GROUP(FocusRelative, 30)
    GROUP(IrisRelative, 33)
    GROUP(ZoomRelative, 36)
    GET(PanRelative, 39)
    PUT(PanRelative, 40)
    GROUP(TiltRelative, 41)
    EXPECT_EQ(slotOf([&] { p->get_PanTiltRelative(&a, &b, &c); }), 44);
    EXPECT_EQ(slotOf([&] { p->put_PanTiltRelative(1, 2, 3); }), 45);
    RANGE(PanRelative, 46)
    GROUP(RollRelative, 47)
    GET(ScanMode, 50)
    PUT(ScanMode, 51)
    GET(PrivacyMode, 52)
    PUT(PrivacyMode, 53)  // the 51st method
#undef GROUP
#undef RANGE
#undef PUT
#undef GET
}
