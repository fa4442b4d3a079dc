// halvec.ax loaded as a host loads it, with simulated cameras attached through HALVEC_SIM (set
// per suite by the test command): the three camera exports, creation through the class
// factory, the filter's and pins' faces, media types and IAMStreamConfig, pin categories.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/com_ptr.h"
#include "dshow_base/media_type.h"
#include "dshow/c_camera.h"
#include "dshow/ferrux_index.h"

using namespace halvec;

namespace {

using EnumFn = unsigned(STDAPICALLTYPE*)();
using NameFn = const wchar_t*(STDAPICALLTYPE*)(unsigned);
using OpenFn = IUnknown*(STDAPICALLTYPE*)(unsigned);
using ClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();

// The simulated VorkelA colour board's preview resolutions, from its model table.
struct Size {
    // LONG is the type of biWidth, biHeight and the SIZE members these are compared with, so no
    // check mixes signed and unsigned values.
    LONG w;
    LONG h;
};
// The order is part of the test: entry i is compared with stream capability i, so the full frame
// has to stay first. The size of 3 matches the capability count asserted below.
constexpr Size kVorkelASizes[] = {{6224, 4168}, {3104, 2084}, {2064, 1386}};

// A null module stands for the running executable. Cutting at the last separator turns a path such
// as C:\out\tests.exe into C:\out; the separator itself is dropped, so the caller adds one back.
std::wstring exeFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/"));
}

// GetEnvironmentVariableA returns 0 when the variable is unset and the needed size when the buffer
// is too small. "12b7" gives 4 and is returned; 64 characters would need 65 bytes, which fails the
// upper bound and gives an empty string.
std::string simVariable()
{
    char value[64] = {};
    const DWORD n = GetEnvironmentVariableA("HALVEC_SIM", value, sizeof(value));
    return n > 0 && n < sizeof(value) ? value : "";
}

// The DLL is loaded once for the suite, while gtest builds a new fixture object for each test.
// Objects of the DLL held in a test's local ComPtrs are released when the body returns, which is
// before TearDown asks whether the DLL could be unloaded. A pointer kept in the fixture or in a
// static would make that check fail.
class FilterDll : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The full path picks the halvec.ax beside the test executable, whatever the DLL search
        // order or the registry would find.
        module_ = LoadLibraryW((exeFolder() + L"\\halvec.ax").c_str());
        // A fatal assertion leaves just this function. The export pointers then keep their null
        // values, which SetUp tests for.
        ASSERT_NE(module_, nullptr);
        // GetProcAddress gives null for a missing name, and SetUp catches that. The detour through
        // void* avoids compiler warnings about casting between unlike function pointer types.
        enumCamera_ = reinterpret_cast<EnumFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DshowEnumCamera")));
        modelName_ = reinterpret_cast<NameFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DshowGetModelName")));
        openCamera_ = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DshowOpenCamera")));
        classObject_ = reinterpret_cast<ClassObjectFn>(
            reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
        canUnload_ = reinterpret_cast<CanUnloadFn>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    }
    void SetUp() override { ASSERT_TRUE(enumCamera_ && modelName_ && openCamera_ && classObject_ && canUnload_); }
    // DllCanUnloadNow answers S_OK when nothing in the DLL is in use, so this turns a forgotten
    // Release, in the test or in the filter, into a failure of the test that caused it.
    void TearDown() override { EXPECT_EQ(canUnload_(), S_OK) << "an object of the DLL was left alive"; }

    // The filter of camera 0 as IBaseFilter.
    ComPtr<IBaseFilter> openFilter()
    {
        // The export returns a reference the caller already owns, so it is adopted without
        // counting it again. One count too many would keep the filter alive and show up in
        // TearDown.
        ComPtr<IUnknown> unknown = ComPtr<IUnknown>::adopt(openCamera_(0));
        ComPtr<IBaseFilter> filter;
        // With no camera opened the result stays empty, which is why callers assert on it before
        // use.
        if (unknown)
            unknown.as(filter, IID_IBaseFilter);
        return filter;
    }
    ComPtr<IPin> pin(IBaseFilter* filter, const wchar_t* name)
    {
        // The HRESULT of FindPin is dropped on purpose of the return value: an empty pointer means
        // there is no pin of that name, and the "~Still" check relies on this.
        ComPtr<IPin> p;
        filter->FindPin(name, p.put());
        return p;
    }

    // Static because SetUpTestSuite fills these before a fixture object exists.
    static inline HMODULE module_ = nullptr;
    static inline EnumFn enumCamera_ = nullptr;
    static inline NameFn modelName_ = nullptr;
    static inline OpenFn openCamera_ = nullptr;
    static inline ClassObjectFn classObject_ = nullptr;
    static inline CanUnloadFn canUnload_ = nullptr;
};

// Runs only in the suite started with one VorkelA colour board attached.
#define REQUIRE_ONE_CAMERA() \
    if (simVariable() != "12b7") \
    GTEST_SKIP() << "needs HALVEC_SIM=12b7 (one camera)"
// These checks are macros because GTEST_SKIP returns from the function it stands in; inside a
// helper function the test body would carry on.
#define REQUIRE_NO_CAMERA() \
    if (!simVariable().empty()) \
    GTEST_SKIP() << "needs HALVEC_SIM unset (no camera)"

}  // namespace

TEST_F(FilterDll, ExportsListAndNameTheAttachedCamera)
{
    REQUIRE_ONE_CAMERA();
    ASSERT_EQ(enumCamera_(), 1u);
    const wchar_t* name = modelName_(0);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, L"ZK-710C");
    // The index equal to the count names nothing.
    EXPECT_EQ(modelName_(1), nullptr);
    // The largest unsigned value is -1 when read as a signed int, so a signed "index < count"
    // comparison would wrongly let it through.
    EXPECT_EQ(modelName_(0xFFFFFFFFu), nullptr);
}

// There is no camera requirement here: the expected answers are the same with the simulated board
// and with an empty bus.
TEST_F(FilterDll, GuideExportsFindNoGuidePortOnThisCamera)
{
    using ConnectFn = int(STDAPICALLTYPE*)(int);
    using GuideFn = int(STDAPICALLTYPE*)(unsigned, unsigned);
    using StateFn = int(STDAPICALLTYPE*)();
    auto connect = reinterpret_cast<ConnectFn>(reinterpret_cast<void*>(GetProcAddress(module_, "AscomST4Connect")));
    auto guide = reinterpret_cast<GuideFn>(reinterpret_cast<void*>(GetProcAddress(module_, "AscomST4PlusGuide")));
    auto state = reinterpret_cast<StateFn>(reinterpret_cast<void*>(GetProcAddress(module_, "AscomST4PlusGuideState")));
    ASSERT_TRUE(connect && guide && state);
    // Neither the VorkelA board nor an empty bus has a guide port, and there is no adapter.
    EXPECT_EQ(connect(1), 0);
    // Asked after the refused connect, so both calls must cope with having no port and answer 0.
    EXPECT_EQ(guide(0, 100), 0);
    EXPECT_EQ(state(), 0);
    // A zero argument reports 1 although the earlier connect failed, so it does not depend on a
    // connection existing.
    EXPECT_EQ(connect(0), 1);
}

TEST_F(FilterDll, OpenCameraRefusesIndexesWithoutACamera)
{
    REQUIRE_ONE_CAMERA();
    // Past the cameras, and in the range that would be taken for an outer IUnknown.
    for (unsigned index : {1u, 127u, 128u, 129u, 0x10000u, 0xFFFFFFFFu}) {
        // Index 1 is the first one past the single camera, and 127 to 129 lie on both sides of
        // 128. From 0x10000 up, a value could be a real user-mode address on Windows. A null
        // result also means there is no reference to release.
        EXPECT_EQ(openCamera_(index), nullptr) << index;
    }
}

TEST_F(FilterDll, IndexZeroIsOneFilterPerProcessWhileItLives)
{
    REQUIRE_ONE_CAMERA();
    ComPtr<IUnknown> first = ComPtr<IUnknown>::adopt(openCamera_(0));
    ASSERT_TRUE(first);
    ComPtr<IUnknown> second = ComPtr<IUnknown>::adopt(openCamera_(0));
    // Comparing addresses is valid here because COM requires an object to return the same IUnknown
    // pointer each time it is asked for one.
    EXPECT_EQ(first.get(), second.get());
    // The class factory hands out the same filter.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(classObject_(CLSID_HalvecFilter, IID_IClassFactory, factory.putVoid()), S_OK);
    ComPtr<IUnknown> third;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, third.putVoid()), S_OK);
    EXPECT_EQ(first.get(), third.get());
    // The references and the factory must all go before the unload check below, since any one of
    // them may keep the DLL in use.
    third.reset();
    second.reset();
    first.reset();
    factory.reset();
    EXPECT_EQ(canUnload_(), S_OK);
    // Released: the next creation builds (and opens) a filter again.
    ComPtr<IBaseFilter> again = openFilter();
    ASSERT_TRUE(again);
    // Starting from CLSID_NULL makes a match proof that GetClassID wrote the value. The call also
    // goes through the new filter, so a stale pointer to the released one would not pass
    // unnoticed.
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(again->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_HalvecFilter));
}

TEST_F(FilterDll, WithoutACameraCreationFailsAndLeavesNothing)
{
    REQUIRE_NO_CAMERA();
    EXPECT_EQ(enumCamera_(), 0u);
    EXPECT_EQ(modelName_(0), nullptr);
    EXPECT_EQ(openCamera_(0), nullptr);
    ComPtr<IClassFactory> factory;
    // The class object is available without a camera; it is creating the filter that fails, with a
    // specific code the plain export cannot give.
    ASSERT_EQ(classObject_(CLSID_HalvecFilter, IID_IClassFactory, factory.putVoid()), S_OK);
    ComPtr<IUnknown> filter;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, filter.putVoid()), kHrNoCamera);
    EXPECT_FALSE(filter);
}

TEST_F(FilterDll, FilterAnswersItsFacesAndPinsTheirs)
{
    REQUIRE_ONE_CAMERA();
    ComPtr<IBaseFilter> filter = openFilter();
    ASSERT_TRUE(filter);
    // Each row states both answers exactly, so an interface offered where it should not be fails
    // the test just like a missing one.
    struct Face {
        const IID* iid;
        bool onFilter;
        bool onPin;
    };
    const Face faces[] = {
        {&IID_IFerrux, true, true},
        {&IID_IFerruxStillImage, true, true},
        {&IID_IFerruxInternal, true, true},
        {&IID_IFerruxSerialNumber, true, true},
        {&IID_IFerruxVersion, true, true},
        {&IID_IFerruxST4, true, true},
        {&IID_IFerruxIndex, true, true},
        {&IID_IFerruxPreset, true, false},
        {&IID_IAMVideoControl, true, false},
        {&IID_IAMFilterMiscFlags, true, false},
        {&IID_ISpecifyPropertyPages, true, true},
        {&IID_IAMStreamConfig, false, true},
        {&IID_IKsPropertySet, false, true},
        {&IID_IMediaFilter, true, false},
        {&IID_IPin, false, true},
    };
    ComPtr<IPin> preview = pin(filter.get(), L"Preview");
    ASSERT_TRUE(preview);
    EXPECT_FALSE(pin(filter.get(), L"~Still")) << "the board has no still resolutions";
    for (const Face& f : faces) {
        // Declared inside the loop so that both references are released before the next interface
        // is asked for.
        ComPtr<IUnknown> a, b;
        EXPECT_EQ(SUCCEEDED(filter->QueryInterface(*f.iid, a.putVoid())), f.onFilter);
        EXPECT_EQ(SUCCEEDED(preview->QueryInterface(*f.iid, b.putVoid())), f.onPin);
    }

    ComPtr<IAMFilterMiscFlags> misc;
    ASSERT_EQ(filter.as(misc, IID_IAMFilterMiscFlags), S_OK);
    EXPECT_EQ(misc->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
    // No still resolutions: no trigger capability.
    ComPtr<IAMVideoControl> video;
    ASSERT_EQ(filter.as(video, IID_IAMVideoControl), S_OK);
    // The -1 start value shows that the 0 below was really written; the other out values in this
    // test start from impossible values for the same reason.
    LONG caps = -1;
    EXPECT_EQ(video->GetCaps(preview.get(), &caps), S_OK);
    EXPECT_EQ(caps, 0);
    // Asking for a trigger must agree with the empty capabilities above, while clearing the mode
    // with 0 still succeeds.
    EXPECT_EQ(video->SetMode(preview.get(), VideoControlFlag_Trigger), E_FAIL);
    EXPECT_EQ(video->SetMode(preview.get(), 0), S_OK);

    // The index and the model name, on the filter and through a pin.
    ComPtr<IFerruxIndex> index;
    ASSERT_EQ(preview->QueryInterface(IID_IFerruxIndex, index.putVoid()), S_OK);
    std::uint32_t i = 99;
    EXPECT_EQ(index->get_Index(&i), S_OK);
    EXPECT_EQ(i, 0u);
    ComPtr<IFerruxSerialNumber> serial;
    ASSERT_EQ(filter->QueryInterface(IID_IFerruxSerialNumber, serial.putVoid()), S_OK);
    char model[64] = {};
    EXPECT_EQ(serial->get_ModelName(model), S_OK);
    EXPECT_STREQ(model, "ZK-710C");

    // The settings every filter starts its camera with.
    ComPtr<IFerrux> cam;
    ASSERT_EQ(preview->QueryInterface(IID_IFerrux, cam.putVoid()), S_OK);
    int on = -1, hz = -1, vignet = -1;
    ASSERT_EQ(cam->get_AutoExpoEnable(&on), S_OK);
    EXPECT_EQ(on, 0);
    ASSERT_EQ(cam->get_VignetEnable(&vignet), S_OK);
    EXPECT_EQ(vignet, 0);
    ASSERT_EQ(cam->get_HZ(&hz), S_OK);
    EXPECT_EQ(hz, 2);

    // Six fixed pages, one more for a colour model and one with cooling.
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(filter.as(pages, IID_ISpecifyPropertyPages), S_OK);
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_GE(list.cElems, 6u);
    EXPECT_LE(list.cElems, 8u);
    // GetPages allocates the array and the caller frees it. It has to happen before list is filled
    // again for the pin, or the first array would be lost.
    CoTaskMemFree(list.pElems);
    ComPtr<ISpecifyPropertyPages> pinPages;
    ASSERT_EQ(preview->QueryInterface(IID_ISpecifyPropertyPages, pinPages.putVoid()), S_OK);
    ASSERT_EQ(pinPages->GetPages(&list), S_OK);
    EXPECT_EQ(list.cElems, 1u);
    // Three preview resolutions and no still list: the three-resolution page.
    const CLSID kSize30 = {0x52028CF6, 0xF820, 0x51AF, {0xBC, 0x36, 0xB6, 0x0A, 0xB8, 0xC0, 0x8F, 0xA1}};
    EXPECT_TRUE(IsEqualCLSID(list.pElems[0], kSize30));
    CoTaskMemFree(list.pElems);
}

TEST_F(FilterDll, PinCategoryThroughIKsPropertySet)
{
    REQUIRE_ONE_CAMERA();
    ComPtr<IBaseFilter> filter = openFilter();
    ASSERT_TRUE(filter);
    ComPtr<IKsPropertySet> ks;
    // The temporary pin pointer is released at the end of this statement; ks holds its own
    // reference and keeps the object usable.
    ASSERT_EQ(pin(filter.get(), L"Preview")->QueryInterface(IID_IKsPropertySet, ks.putVoid()), S_OK);

    GUID category = GUID_NULL;
    DWORD returned = 0;
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), &returned),
              S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_CAPTURE));
    EXPECT_EQ(returned, sizeof(GUID));
    // Without a returned-size pointer the data alone is written.
    category = GUID_NULL;
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), nullptr),
              S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_CAPTURE));
    // Size query with no data.
    returned = 0;
    EXPECT_EQ(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, nullptr, 0, &returned), S_OK);
    EXPECT_EQ(returned, sizeof(GUID));

    struct Case {
        const GUID* set;
        DWORD id;
        bool withData;
        // A GUID takes 16 bytes, so 15 is the largest size that is still too short.
        DWORD size;
        bool withReturned;
        HRESULT expected;
    };
    const Case cases[] = {
        {&AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, false, 0, false, E_POINTER},                   // nowhere to answer
        {&AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, true, 15, true, E_UNEXPECTED},                 // short buffer
        {&AMPROPSETID_Pin, 1, true, 16, true, E_PROP_ID_UNSUPPORTED},                              // other property
        {&PIN_CATEGORY_CAPTURE, AMPROPERTY_PIN_CATEGORY, true, 16, true, E_PROP_SET_UNSUPPORTED},  // other set
    };
    for (const Case& c : cases) {
        // Reset for each case, so a write made by a failing call cannot hide behind an earlier
        // value.
        GUID data = GUID_NULL;
        DWORD ret = 0;
        EXPECT_EQ(ks->Get(*c.set, c.id, nullptr, 0, c.withData ? &data : nullptr, c.size,
                          c.withReturned ? &ret : nullptr),
                  c.expected);
        EXPECT_TRUE(IsEqualGUID(data, GUID_NULL)) << "nothing written on failure";
    }
    DWORD support = 0;
    EXPECT_EQ(ks->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    EXPECT_EQ(ks->QuerySupported(AMPROPSETID_Pin, 7, &support), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(ks->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category)), E_NOTIMPL);
}

TEST_F(FilterDll, StreamCapsDescribeEveryPreviewResolution)
{
    REQUIRE_ONE_CAMERA();
    ComPtr<IBaseFilter> filter = openFilter();
    ASSERT_TRUE(filter);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(pin(filter.get(), L"Preview")->QueryInterface(IID_IAMStreamConfig, config.putVoid()), S_OK);
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps = {};
        ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
        ASSERT_NE(mt, nullptr);
        const VIDEOINFOHEADER* vih = VideoInfo(*mt);
        ASSERT_NE(vih, nullptr);
        const LONG w = kVorkelASizes[i].w, h = kVorkelASizes[i].h;
        // Rows of 3 bytes per pixel padded to 4 bytes, bottom-up.
        const std::uint32_t image = static_cast<std::uint32_t>(((w * 3 + 3) / 4 * 4) * h);
        // For 3104 x 2084 a row is 9312 bytes, already a multiple of 4, and the image 19406208
        // bytes. The positive biHeight is what marks the rows as bottom-up.
        EXPECT_EQ(vih->bmiHeader.biWidth, w);
        EXPECT_EQ(vih->bmiHeader.biHeight, h);
        EXPECT_EQ(vih->bmiHeader.biBitCount, 24);
        EXPECT_EQ(vih->bmiHeader.biSizeImage, image);
        EXPECT_EQ(mt->lSampleSize, image);
        // Fatal, because the next line divides by this value.
        ASSERT_GT(vih->AvgTimePerFrame, 0);
        // Whole frames per second, with the fraction dropped: 333333 gives 30, but 666667 gives
        // 14. The bit rate is expected to be built from this cut value.
        const LONGLONG fps = 10000000 / vih->AvgTimePerFrame;
        // The bit rate in 64 bits, cut only at the 32-bit field's end: full frames pass 2^32.
        const unsigned long long bits = static_cast<unsigned long long>(image) * static_cast<unsigned long long>(fps) *
                                        8;
        // The full frame has 77824896 bytes, or 622599168 bits. Six frames a second make
        // 3735595008, which still fits in the field; seven make 4358194176, and the expected value
        // becomes 0xFFFFFFFF.
        EXPECT_EQ(vih->dwBitRate, bits > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(bits));
        EXPECT_EQ(caps.InputSize.cx, w);
        EXPECT_EQ(caps.InputSize.cy, h);
        // One fixed size per capability: smallest and largest output are the resolution's own.
        EXPECT_EQ(caps.MinOutputSize.cx, w);
        EXPECT_EQ(caps.MinOutputSize.cy, h);
        EXPECT_EQ(caps.MaxOutputSize.cx, w);
        EXPECT_EQ(caps.MaxOutputSize.cy, h);
        EXPECT_EQ(caps.OutputGranularityX, 0);
        EXPECT_EQ(caps.OutputGranularityY, 0);
        // Intervals in 100-ns units around the type's own frame time.
        EXPECT_LE(caps.MinFrameInterval, vih->AvgTimePerFrame);
        EXPECT_GE(caps.MaxFrameInterval, vih->AvgTimePerFrame);
        EXPECT_GT(caps.MaxBitsPerSecond, caps.MinBitsPerSecond);
        DeleteMediaType(mt);
    }
    AM_MEDIA_TYPE* mt = nullptr;
    // One past the last index is the normal end of a listing and gives S_FALSE, while a negative
    // index is a caller's error. The caps pointer may be null.
    EXPECT_EQ(config->GetStreamCaps(count, &mt, nullptr), S_FALSE);
    EXPECT_EQ(config->GetStreamCaps(-1, &mt, nullptr), E_INVALIDARG);
}

TEST_F(FilterDll, SetFormatSelectsEveryPreviewResolutionAndKeepsToIt)
{
    REQUIRE_ONE_CAMERA();
    ComPtr<IBaseFilter> filter = openFilter();
    ASSERT_TRUE(filter);
    ComPtr<IPin> preview = pin(filter.get(), L"Preview");
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(preview->QueryInterface(IID_IAMStreamConfig, config.putVoid()), S_OK);
    // Counting down leaves the full frame, index 0, as the current format. The QueryAccept checks
    // at the end depend on that.
    for (int i = 2; i >= 0; --i) {
        AM_MEDIA_TYPE* caps = nullptr;
        ASSERT_EQ(config->GetStreamCaps(i, &caps, nullptr), S_OK);
        EXPECT_EQ(config->SetFormat(caps), S_OK) << i;
        // Freed before GetFormat is called, so the pin must have kept its own copy of the type.
        DeleteMediaType(caps);
        AM_MEDIA_TYPE* current = nullptr;
        ASSERT_EQ(config->GetFormat(&current), S_OK);
        const BITMAPINFOHEADER* bih = VideoBitmapHeader(*current);
        ASSERT_NE(bih, nullptr);
        EXPECT_EQ(bih->biWidth, kVorkelASizes[i].w);
        EXPECT_EQ(bih->biHeight, kVorkelASizes[i].h);
        DeleteMediaType(current);
        // Once a format was chosen the pin offers that one type only.
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(preview->EnumMediaTypes(types.put()), S_OK);
        // Room for four types lets a pin that still offers its three resolutions be noticed. Next
        // then delivers fewer than asked for, so the count is checked and not its result.
        std::vector<AM_MEDIA_TYPE*> offered(4, nullptr);
        ULONG got = 0;
        types->Next(4, offered.data(), &got);
        EXPECT_EQ(got, 1u);
        for (ULONG k = 0; k < got; ++k) {
            const BITMAPINFOHEADER* o = VideoBitmapHeader(*offered[k]);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->biWidth, kVorkelASizes[i].w);
            DeleteMediaType(offered[k]);
        }
    }

    // A size no resolution has, and format blocks too short for their header, are refused.
    AM_MEDIA_TYPE* base = nullptr;
    ASSERT_EQ(config->GetStreamCaps(2, &base, nullptr), S_OK);
    // CMediaType makes its own copy of the format block, so the edits below leave base intact for
    // the later checks.
    CMediaType odd(*base);
    reinterpret_cast<VIDEOINFOHEADER*>(odd.Format())->bmiHeader.biWidth = 1000;
    EXPECT_EQ(config->SetFormat(&odd), E_INVALIDARG);
    CMediaType shortBlock(*base);
    // Just the stated length is cut; the block behind it keeps its full size. The length is put
    // back after the call so that the object is destroyed in its original state.
    shortBlock.cbFormat = sizeof(VIDEOINFOHEADER) - 4;
    EXPECT_EQ(config->SetFormat(&shortBlock), E_INVALIDARG);
    shortBlock.cbFormat = sizeof(VIDEOINFOHEADER);
    CMediaType notRgb(*base);
    // The header still says 24 bits, so it is the subtype alone that has to cause the refusal.
    notRgb.subtype = MEDIASUBTYPE_RGB32;
    EXPECT_EQ(config->SetFormat(&notRgb), E_INVALIDARG);
    EXPECT_EQ(config->SetFormat(nullptr), E_POINTER);
    // Accepting for a connection: the current size only, top-down accepted by the check.
    EXPECT_EQ(preview->QueryAccept(base), S_FALSE) << "not the current resolution any more";
    DeleteMediaType(base);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    EXPECT_EQ(preview->QueryAccept(current), S_OK);
    CMediaType topDown(*current);
    // A negative height means the rows run top-down. Here 4168 becomes -4168, the same size as the
    // current format, so the check has to compare heights without their sign.
    reinterpret_cast<VIDEOINFOHEADER*>(topDown.Format())->bmiHeader.biHeight = -kVorkelASizes[0].h;
    EXPECT_EQ(preview->QueryAccept(&topDown), S_OK);
    DeleteMediaType(current);
}
