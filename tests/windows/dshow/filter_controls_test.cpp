// The camera faces of the filter and its pins, and the video-capture control interfaces over
// them, on a camera instance that keeps its settings in plain fields: forwarding, the pointer
// tests before the camera, the answers without a camera, the ROI and bit-depth rules while
// connected, the vignetting units, the property mappings and the log2 exposure scale.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "camera_face/ferrux_defaults.h"
#include "dshow_base/com_ptr.h"
#include "dshow_base/video_capture_interfaces.h"
#include "dshow/c_camera.h"
#include "dshow/dshow_globals.h"
#include "dshow/exposure_log2.h"
#include "sample_recorder.h"

using namespace halvec;
using namespace halvec::test;

namespace {

// The size of the only resolution, and also what put_Roi stores for a full-frame request.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// One preview resolution, no stills; every setting a field, every overridden slot counted.
class SettingsCamera : public FerruxImplDefaults, public FerruxPresetDefaults {
public:
    // Only the main and the preset interface are answered, so this camera offers no still-image or
    // internal companion.
    HRESULT HALVEC_COMCALL QueryInterface(const IID& iid, void** out) override
    {
        if (iid == IID_IFerrux) {
            *out = static_cast<IFerrux*>(this);
        } else if (iid == IID_IFerruxPreset) {
            *out = static_cast<IFerruxPreset*>(this);
        } else {
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // The camera is a fixture member and its count is constant, so releasing it never destroys it.
    ComUlong HALVEC_COMCALL AddRef() override { return 1; }
    ComUlong HALVEC_COMCALL Release() override { return 1; }
    void HALVEC_COMCALL close() override {}

    HRESULT HALVEC_COMCALL get_ResCount() override { return 1; }
    HRESULT HALVEC_COMCALL get_ResSize(std::uint32_t index, int* w, int* h) override
    {
        if (index != 0)
            return E_INVALIDARG;
        *w = kWidth;
        *h = kHeight;
        return S_OK;
    }
    // The comma operator does the assignment first and returns the last operand, S_OK. The
    // one-line methods below use the same form.
    HRESULT HALVEC_COMCALL get_Res(std::uint32_t* index) override { return *index = 0, S_OK; }
    HRESULT HALVEC_COMCALL get_Size(int* w, int* h) override { return get_ResSize(0, w, h); }
    // Does not add to calls, and neither do the range, vignetting, mono and bit-depth-limit
    // getters. Tests that compare calls before and after see only the slots that count themselves.
    HRESULT HALVEC_COMCALL get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* w, std::uint32_t* h) override
    {
        if (x)
            *x = roi[0];
        if (y)
            *y = roi[1];
        if (w)
            *w = roi[2];
        if (h)
            *h = roi[3];
        return S_OK;
    }
    HRESULT HALVEC_COMCALL put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) override
    {
        ++calls;
        // Four zeros ask for the full frame, so the real size is stored: put_Roi(0, 0, 0, 0)
        // leaves roi as {0, 0, 64, 48}. lastRoi keeps the raw arguments instead, which shows
        // whether the caller sent zeros or had already worked out the size.
        const bool full = x == 0 && y == 0 && w == 0 && h == 0;
        roi[0] = x, roi[1] = y, roi[2] = full ? kWidth : w, roi[3] = full ? kHeight : h;
        lastRoi = {x, y, w, h};
        return S_OK;
    }

    HRESULT HALVEC_COMCALL get_Mono() override { return mono ? S_OK : S_FALSE; }
// Makes a getter and setter pair over one field. Both count the call before they touch the field,
// so even a read that changes nothing is visible in calls.
#define SETTING(Name, field) \
    HRESULT HALVEC_COMCALL get_##Name(int* v) override { return ++calls, *v = field, S_OK; } \
    HRESULT HALVEC_COMCALL put_##Name(int v) override { return ++calls, field = v, S_OK; }
    SETTING(Brightness, brightness)
    SETTING(Contrast, contrast)
    SETTING(Hue, hue)
    SETTING(Saturation, saturation)
    SETTING(Gamma, gamma)
    SETTING(Chrome, chrome)
    SETTING(AutoExpoEnable, autoExpo)
#undef SETTING
    HRESULT HALVEC_COMCALL get_HZ(int* v) override { return ++calls, hasHz ? (*v = hz, S_OK) : E_NOTIMPL; }
    // Only the getter looks at hasHz; this setter stores the value whatever the switch says.
    HRESULT HALVEC_COMCALL put_HZ(int v) override { return ++calls, hz = v, S_OK; }
    HRESULT HALVEC_COMCALL get_TempTint(int* t, int* n) override
    {
        ++calls;
        // Leaves both outputs unwritten, so a value the caller then sees cannot have come from the
        // camera.
        if (!tempTintMode)
            return E_NOTIMPL;
        *t = temperature, *n = tint;
        return S_OK;
    }
    HRESULT HALVEC_COMCALL put_TempTint(int t, int n) override { return ++calls, temperature = t, tint = n, S_OK; }
    HRESULT HALVEC_COMCALL get_ExpoAGain(std::uint16_t* g) override { return ++calls, *g = gain, S_OK; }
    // The cast keeps the low 16 bits: 65636 would be stored as 100, a valid gain. The range test
    // therefore has to happen before this call.
    HRESULT HALVEC_COMCALL put_ExpoAGain(int g) override { return ++calls, gain = static_cast<std::uint16_t>(g), S_OK; }
    HRESULT HALVEC_COMCALL get_ExpoAGainRange(std::uint16_t* lo, std::uint16_t* hi, std::uint16_t* def) override
    {
        return *lo = 100, *hi = 5000, *def = 200, S_OK;
    }
    HRESULT HALVEC_COMCALL get_ExpoTime(std::uint32_t* t) override { return ++calls, *t = expoTime, S_OK; }
    HRESULT HALVEC_COMCALL put_ExpoTime(std::uint32_t t) override
    {
        ++calls;
        // The same limits as get_ExpoTimeRange reports. A time of 1 us, which is -19 on the log2
        // scale, is refused here.
        if (t < 100 || t > 60000000)
            return E_INVALIDARG;
        expoTime = t;
        return S_OK;
    }
    HRESULT HALVEC_COMCALL get_ExpoTimeRange(std::uint32_t* lo, std::uint32_t* hi, std::uint32_t* def) override
    {
        if (!hasExpoRange)
            return E_FAIL;
        return *lo = 100, *hi = 60000000, *def = 10000, S_OK;
    }
    HRESULT HALVEC_COMCALL get_VignetAmount(double* v) override { return *v = vignetAmount, S_OK; }
    HRESULT HALVEC_COMCALL put_VignetAmount(double v) override { return vignetAmount = v, S_OK; }
    HRESULT HALVEC_COMCALL get_VignetMidPoint(double* v) override { return *v = vignetMidPoint, S_OK; }
    HRESULT HALVEC_COMCALL put_VignetMidPoint(double v) override { return vignetMidPoint = v, S_OK; }
    HRESULT HALVEC_COMCALL get_MaxBitDepth() override { return maxBitDepth; }
    HRESULT HALVEC_COMCALL get_BitDepth(int* v) override { return ++calls, *v = bitDepth, S_OK; }
    HRESULT HALVEC_COMCALL put_BitDepth(int v) override
    {
        // Counted before the refusal, so a refused attempt still shows in calls.
        ++calls;
        // A code used nowhere else in this class, so a test can tell that the camera's own answer
        // came through.
        if (refuseBitDepth)
            return RPC_E_WRONG_THREAD;
        bitDepth = v;
        return S_OK;
    }
    HRESULT HALVEC_COMCALL LoadPreset(int index) override { return ++calls, loadedPreset = index, S_OK; }

    // Switches for what the camera can do: tests turn one off to see how the filter answers when a
    // feature is absent or a call is refused.
    bool mono = false, tempTintMode = true, hasHz = true, hasExpoRange = true, refuseBitDepth = false;
    int brightness = 0, contrast = 0, hue = 0, saturation = 128, gamma = 100, chrome = 0, autoExpo = 0;
    // loadedPreset starts at a value that no test loads, so a LoadPreset call that never arrives
    // is noticed.
    int bitDepth = 0, hz = 2, temperature = 6503, tint = 1000, maxBitDepth = 12, loadedPreset = -100;
    std::uint16_t gain = 100;
    std::uint32_t expoTime = 10000;
    double vignetAmount = 0, vignetMidPoint = 0;
    std::uint32_t roi[4] = {0, 0, kWidth, kHeight};
    std::vector<std::uint32_t> lastRoi;
    int calls = 0;
};

// Builds a filter over cam_ and takes the camera interface twice, from the filter (face_) and from
// its preview pin (pinFace_). Tests act through these or through the capture control interfaces
// and then check the fields of cam_, so both ends of each forwarded call are seen.
class FilterControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // COM has to be ready before the filter and the graph are created; TearDown undoes this
        // last.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        filter_ = open(&cam_);
        ASSERT_TRUE(filter_);
        ASSERT_EQ(filter_->FindPin(L"Preview", preview_.put()), S_OK);
        ASSERT_EQ(filter_.as(face_, IID_IFerrux), S_OK);
        ASSERT_EQ(preview_->QueryInterface(IID_IFerrux, pinFace_.putVoid()), S_OK);
    }
    void TearDown() override
    {
        // This flag is global and outlives the fixture, so it is reset here, where it also happens
        // after a failed assertion.
        g_bCompatHost = false;
        // The pointers are released by hand because the members are destroyed only after TearDown,
        // when COM is already shut down. The graph goes before the pins and the filter it holds.
        rendererInput_.reset();
        graph_.reset();
        pinFace_.reset();
        face_.reset();
        preview_.reset();
        filter_.reset();
        CoUninitialize();
    }

    // Creates a filter over the given camera and checks the result code of the creation. The code
    // and the object are separate answers: without a camera the code is a failure, yet a usable
    // filter comes back.
    static ComPtr<IBaseFilter> open(FerruxImplBase* cam, HRESULT expected = S_OK)
    {
        HRESULT hr = E_FAIL;
        CCamera* camera = CCamera::CreateForCamera(cam, &hr);
        ComPtr<IBaseFilter> filter;
        if (!camera)
            return filter;
        camera->NonDelegatingQueryInterface(IID_IBaseFilter, filter.putVoid());
        // Gives up the reference from creation. The query before it took one for the ComPtr, which
        // is then the only owner.
        camera->NonDelegatingRelease();
        EXPECT_EQ(hr, expected);
        return filter;
    }

    // The preview pin connected to a null renderer in a stopped graph, at the type it offers.
    void connect()
    {
        // The graph and the renderer are built once and kept, so a test can disconnect and connect
        // again. A failing ASSERT in this helper leaves only the helper, not the test that called
        // it.
        if (!graph_) {
            ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                       graph_.putVoid()),
                      S_OK);
            ComPtr<IBaseFilter> renderer;
            ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       renderer.putVoid()),
                      S_OK);
            ASSERT_EQ(graph_->AddFilter(filter_.get(), L"Halvec"), S_OK);
            ASSERT_EQ(graph_->AddFilter(renderer.get(), L"renderer"), S_OK);
            ComPtr<IEnumPins> pins;
            ASSERT_EQ(renderer->EnumPins(pins.put()), S_OK);
            ASSERT_EQ(pins->Next(1, rendererInput_.put(), nullptr), S_OK);
        }
        // The null media type leaves the choice to the two pins, so the format comes from the ROI
        // in force at this moment.
        ASSERT_EQ(graph_->ConnectDirect(preview_.get(), rendererInput_.get(), nullptr), S_OK);
    }
    void disconnect()
    {
        // The graph's Disconnect breaks only the pin it is given, so both ends of the connection
        // need a call.
        ASSERT_EQ(graph_->Disconnect(preview_.get()), S_OK);
        ASSERT_EQ(graph_->Disconnect(rendererInput_.get()), S_OK);
    }

    // Takes any COM object, filter or pin, and returns the interface in a ComPtr that releases it.
    template <typename T>
    ComPtr<T> query(IUnknown* object, REFIID iid)
    {
        ComPtr<T> out;
        EXPECT_EQ(object->QueryInterface(iid, out.putVoid()), S_OK);
        return out;
    }

    // Declared first and so destroyed last: the filter works on this object through a plain
    // pointer.
    SettingsCamera cam_;
    ComPtr<IBaseFilter> filter_;
    ComPtr<IPin> preview_;
    ComPtr<IFerrux> face_;
    ComPtr<IFerrux> pinFace_;
    ComPtr<IGraphBuilder> graph_;
    ComPtr<IPin> rendererInput_;
};

}  // namespace

TEST_F(FilterControls, FacesOfFilterAndPinReachTheCamera)
{
    for (IFerrux* face : {face_.get(), pinFace_.get()}) {
        // Each face writes its own value, so the second round cannot pass on what the first one
        // left behind.
        const int hue = face == face_.get() ? 33 : -45;
        ASSERT_EQ(face->put_Hue(hue), S_OK);
        EXPECT_EQ(cam_.hue, hue);
        int read = 0;
        ASSERT_EQ(face->get_Hue(&read), S_OK);
        EXPECT_EQ(read, hue);
        EXPECT_EQ(face->get_ResCount(), 1);
    }
    // The preset face is the filter's alone; the index is the filter's on every face.
    ComPtr<IFerruxPreset> preset = query<IFerruxPreset>(filter_.get(), IID_IFerruxPreset);
    EXPECT_EQ(preset->LoadPreset(3), S_OK);
    EXPECT_EQ(cam_.loadedPreset, 3);
    // Asking the pin for the preset interface has to fail, although the same query on the filter
    // just worked.
    void* none = nullptr;
    EXPECT_EQ(preview_->QueryInterface(IID_IFerruxPreset, &none), E_NOINTERFACE);
    // Starts at a value the filter should not return, so the 0 below proves that the getter wrote
    // it.
    std::uint32_t index = 99;
    EXPECT_EQ(query<IFerruxIndex>(preview_.get(), IID_IFerruxIndex)->get_Index(&index), S_OK);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(query<IFerruxIndex>(filter_.get(), IID_IFerruxIndex)->ReservedIndex4(), E_NOTIMPL);
}

// Runs each call on both faces and expects E_POINTER with the camera's call count unchanged. The
// count can speak only for slots that SettingsCamera overrides and counts, such as the hue,
// exposure and temperature getters.
TEST_F(FilterControls, NullPointersAreRefusedBeforeTheCamera)
{
    std::uint16_t low[4] = {}, high[4] = {};
    int value = 0;
    // For calls with two pointers a single null is enough, whether it comes first or second:
    // get_LevelRange lacks its second, put_LevelRange its first.
    const std::vector<std::function<HRESULT(IFerrux*)>> calls = {
        [](IFerrux* f) { return f->get_Hue(nullptr); },
        [](IFerrux* f) { return f->get_ExpoTime(nullptr); },
        [](IFerrux* f) { return f->get_ExpoAGain(nullptr); },
        [](IFerrux* f) { return f->put_AutoRect(nullptr); },
        [](IFerrux* f) { return f->get_AntiFlickerExpoTime(nullptr); },
        [&](IFerrux* f) { return f->get_LevelRange(low, nullptr); },
        [&](IFerrux* f) { return f->put_LevelRange(nullptr, high); },
        [&](IFerrux* f) { return f->get_TempTint(&value, nullptr); },
    };
    for (IFerrux* face : {face_.get(), pinFace_.get()}) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            // Read again before each call, so a stray camera call is blamed on the entry that made
            // it.
            const int before = cam_.calls;
            EXPECT_EQ(calls[i](face), E_POINTER) << i;
            EXPECT_EQ(cam_.calls, before) << i;
        }
    }
}

TEST_F(FilterControls, WithoutACameraTheFacesAnswerUnexpected)
{
    // The expected failure code belongs to the creation; the filter object is there all the same
    // and answers queries.
    ComPtr<IBaseFilter> empty = open(nullptr, static_cast<HRESULT>(0x800701B1));
    ASSERT_TRUE(empty);
    ComPtr<IFerrux> face = query<IFerrux>(empty.get(), IID_IFerrux);
    EXPECT_EQ(face->put_Hue(1), E_UNEXPECTED);
    EXPECT_EQ(face->get_ResCount(), E_UNEXPECTED);
    EXPECT_EQ(face->put_Roi(0, 0, 0, 0), E_UNEXPECTED);
    EXPECT_EQ(face->put_BitDepth(1), E_UNEXPECTED);
    // The pointer test still comes first.
    EXPECT_EQ(face->get_Hue(nullptr), E_POINTER);
    // The companions' value getters answer 0.
    EXPECT_EQ(query<IFerruxStillImage>(empty.get(), IID_IFerruxStillImage)->get_StillResCount(), 0);
    ComPtr<IFerruxInternal> internal = query<IFerruxInternal>(empty.get(), IID_IFerruxInternal);
    // This result carries a rate, so 0 reads as "unknown" where an error code would read as a
    // negative number. get_ResCount on the main face does answer with the error.
    EXPECT_EQ(internal->get_ResFrameRate(0), 0);
    EXPECT_EQ(internal->get_CurResFrameRate(), 0);
    EXPECT_EQ(query<IFerruxPreset>(empty.get(), IID_IFerruxPreset)->LoadPreset(0), E_UNEXPECTED);
    // The property interface needs the camera as well, so a valid property with a valid pointer
    // still fails.
    LONG value = 0;
    EXPECT_EQ(query<IAMVideoProcAmp>(empty.get(), IID_IAMVideoProcAmp)->Get(VideoProcAmp_Contrast, &value, nullptr),
              E_UNEXPECTED);
}

TEST_F(FilterControls, VignettingInWholeUnitsReadsBackAsWritten)
{
    for (IFerrux* face : {face_.get(), pinFace_.get()}) {
        // The camera keeps the amount as a double, so each whole unit goes through two
        // conversions. Testing all 201 values catches a conversion back that cuts off instead of
        // rounding, since that loses a unit only for some of them.
        for (int amount = -100; amount <= 100; ++amount) {
            ASSERT_EQ(face->put_VignetAmountInt(amount), S_OK);
            // Outside the tested range, so a getter that writes nothing cannot pass.
            int read = 12345;
            ASSERT_EQ(face->get_VignetAmountInt(&read), S_OK);
            EXPECT_EQ(read, amount);
        }
        for (int midPoint = 0; midPoint <= 100; ++midPoint) {
            ASSERT_EQ(face->put_VignetMidPointInt(midPoint), S_OK);
            int read = 12345;
            ASSERT_EQ(face->get_VignetMidPointInt(&read), S_OK);
            EXPECT_EQ(read, midPoint);
        }
    }
    // 90 units is a quarter turn scaled by 0.6; 100 midpoint units the quarter range.
    ASSERT_EQ(face_->put_VignetAmountInt(90), S_OK);
    // 90 / 180 * pi * 0.6 = 0.94247...; the small tolerance allows for the order in which the
    // factors are multiplied.
    EXPECT_NEAR(cam_.vignetAmount, 0.9424777960769379, 1e-12);
    ASSERT_EQ(face_->put_VignetMidPointInt(100), S_OK);
    // One midpoint unit is 0.0025, so 100 units give 0.25.
    EXPECT_DOUBLE_EQ(cam_.vignetMidPoint, 0.25);
    // A null pointer gets the inner result and nothing written.
    EXPECT_EQ(face_->get_VignetAmountInt(nullptr), S_OK);
}

TEST_F(FilterControls, BitDepthChangesOnlyWhenItDiffersAndReportsARefusal)
{
    // The depth acts as a flag here, zero or not zero. Set directly in the field, it adds nothing
    // to calls.
    cam_.bitDepth = 1;
    const int before = cam_.calls;
    EXPECT_EQ(face_->put_BitDepth(5), S_OK);  // non-zero like the current flag: nothing to do
    EXPECT_EQ(cam_.calls, before + 1);        // only the read of the current flag
    // 0 differs from the current 1, so this time the camera is written, and through the pin's
    // face.
    EXPECT_EQ(pinFace_->put_BitDepth(0), S_OK);
    EXPECT_EQ(cam_.bitDepth, 0);
    cam_.refuseBitDepth = true;
    EXPECT_EQ(face_->put_BitDepth(1), RPC_E_WRONG_THREAD);
    // The refused write left the old flag in place.
    EXPECT_EQ(cam_.bitDepth, 0);
    // An 8-bit camera has nothing to switch.
    cam_.maxBitDepth = 8;
    // refuseBitDepth is still set, so a write would come back as RPC_E_WRONG_THREAD. S_OK with an
    // unchanged count shows that the flag was neither read nor written.
    const int eightBit = cam_.calls;
    EXPECT_EQ(face_->put_BitDepth(1), S_OK);
    EXPECT_EQ(cam_.calls, eightBit);
}

// A connection is agreed for one frame size, so while it lasts a new ROI may change the position
// but not the width or height. The test goes through full frame, disconnected and connected at a
// smaller size.
TEST_F(FilterControls, RoiMovesButKeepsItsSizeWhileThePreviewIsConnected)
{
    connect();
    // Full frame now: the full-frame request is the same size, a smaller ROI is not.
    EXPECT_EQ(face_->put_Roi(0, 0, 0, 0), S_OK);
    // The camera got the size written out and not the four zeros of the request, so the zeros were
    // resolved before the call.
    EXPECT_EQ(cam_.lastRoi, (std::vector<std::uint32_t>{0, 0, kWidth, kHeight}));
    EXPECT_EQ(pinFace_->put_Roi(4, 2, 32, 24), E_UNEXPECTED);
    // The refused request did not reach the camera, whose width is still 64.
    EXPECT_EQ(cam_.roi[2], static_cast<std::uint32_t>(kWidth));

    disconnect();
    // With no connection the size is free, and the same request that was refused above now passes.
    EXPECT_EQ(face_->put_Roi(4, 2, 32, 24), S_OK);
    EXPECT_EQ(cam_.lastRoi, (std::vector<std::uint32_t>{4, 2, 32, 24}));

    // Connected at the ROI's size: it moves, but neither grows back to full frame nor shrinks.
    connect();
    EXPECT_EQ(face_->put_Roi(8, 6, 32, 24), S_OK);
    EXPECT_EQ(cam_.lastRoi, (std::vector<std::uint32_t>{8, 6, 32, 24}));
    // Four zeros mean 64 x 48, which no longer equals the connected 32 x 24.
    EXPECT_EQ(face_->put_Roi(0, 0, 0, 0), E_UNEXPECTED);
    EXPECT_EQ(face_->put_Roi(8, 6, 16, 16), E_UNEXPECTED);
    disconnect();
}

// Sends each property through Set, Get and GetRange and compares what the camera stored with what
// the caller sees. The two differ where the scales differ: light frequency 2 is stored as hz 0 but
// must read back as 2.
TEST_F(FilterControls, VideoProcAmpMapsEachPropertyToTheCamera)
{
    ComPtr<IAMVideoProcAmp> amp = query<IAMVideoProcAmp>(preview_.get(), IID_IAMVideoProcAmp);
    struct Case {
        LONG property;
        LONG set;    // a value to set
        int* field;  // where the camera keeps it
        int stored;  // the camera's value after the set
        // In caps, 1 stands for automatic and 2 for manual control, so 3 means that both are
        // offered.
        LONG min, max, step, def, caps;
    };
    const LONG kPowerline = kVideoProcAmpPowerlineFrequency;
    const Case cases[] = {
        {VideoProcAmp_Brightness, -20, &cam_.brightness, -20, -64, 64, 1, 0, 2},
        {VideoProcAmp_Contrast, 55, &cam_.contrast, 55, -100, 100, 1, 0, 2},
        {VideoProcAmp_Hue, 170, &cam_.hue, 170, -180, 180, 1, 0, 2},
        {VideoProcAmp_Saturation, 200, &cam_.saturation, 200, 0, 255, 1, 128, 2},
        {VideoProcAmp_Gamma, 150, &cam_.gamma, 150, 20, 180, 1, 100, 2},
        // Colour on means the camera's grey switch off.
        {VideoProcAmp_ColorEnable, 0, &cam_.chrome, 1, 0, 1, 1, 1, 2},
        {VideoProcAmp_WhiteBalance, 4500, &cam_.temperature, 4500, 2000, 15000, 1, 6503, 3},
        // 50 Hz is the camera's mode 1, 60 Hz its mode 0, off its DC mode 2.
        {kPowerline, 1, &cam_.hz, 1, 0, 2, 1, 0, 2},
        {kPowerline, 2, &cam_.hz, 0, 0, 2, 1, 0, 2},
        {kPowerline, 0, &cam_.hz, 2, 0, 2, 1, 0, 2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(amp->Set(c.property, c.set, VideoProcAmp_Flags_Manual), S_OK) << c.property;
        EXPECT_EQ(*c.field, c.stored) << c.property;
        // Values that the rows do not expect, so an output left unwritten fails the checks below.
        LONG value = -999, flags = 0;
        ASSERT_EQ(amp->Get(c.property, &value, &flags), S_OK) << c.property;
        EXPECT_EQ(value, c.set) << c.property;
        EXPECT_EQ(flags, VideoProcAmp_Flags_Manual) << c.property;
        LONG range[5] = {};
        ASSERT_EQ(amp->GetRange(c.property, &range[0], &range[1], &range[2], &range[3], &range[4]), S_OK);
        EXPECT_EQ(std::vector<LONG>(range, range + 5), (std::vector<LONG>{c.min, c.max, c.step, c.def, c.caps}))
            << c.property;
    }
    // The camera takes temperature and tint in one call, so setting the temperature alone means
    // handing the current tint back with it.
    EXPECT_EQ(cam_.tint, 1000) << "white balance keeps the tint";

    // Gain: the camera's range, and the flags follow auto exposure.
    cam_.autoExpo = 1;
    // Set with the manual flag while auto exposure is on: the gain is stored, yet Get below
    // reports Auto. The flag that is read back comes from the camera's exposure mode and not from
    // the last Set.
    ASSERT_EQ(amp->Set(VideoProcAmp_Gain, 300, VideoProcAmp_Flags_Manual), S_OK);
    LONG gain = 0, flags = 0;
    ASSERT_EQ(amp->Get(VideoProcAmp_Gain, &gain, &flags), S_OK);
    EXPECT_EQ(gain, 300);
    EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);
    LONG lo = 0, hi = 0, def = 0, caps = 0;
    // The step pointer is null: an output the caller does not want may be left out.
    ASSERT_EQ(amp->GetRange(VideoProcAmp_Gain, &lo, &hi, nullptr, &def, &caps), S_OK);
    EXPECT_EQ(std::vector<LONG>({lo, hi, def, caps}), (std::vector<LONG>{100, 5000, 200, 3}));
    // A value past 16 bits does not wrap into range.
    EXPECT_EQ(amp->Set(VideoProcAmp_Gain, 65536 + 100, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    // A negative value must not wrap either: cut to 16 bits, -1 would be 65535.
    EXPECT_EQ(amp->Set(VideoProcAmp_Gain, -1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    // Neither refused value reached the camera.
    EXPECT_EQ(cam_.gain, 300);

    // Light frequency: manual only, three values, and only on cameras that have it.
    EXPECT_EQ(amp->Set(kPowerline, 1, VideoProcAmp_Flags_Auto), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(amp->Set(kPowerline, 3, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    // From here get_HZ answers E_NOTIMPL, which the caller must see as an unsupported property.
    // GetRange has fixed limits but must still find out whether the feature exists.
    cam_.hasHz = false;
    LONG value = 0;
    EXPECT_EQ(amp->Get(kPowerline, &value, nullptr), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(amp->GetRange(kPowerline, &lo, &hi, nullptr, nullptr, nullptr), E_PROP_ID_UNSUPPORTED);

    // RGB-gain white balance has no temperature; sharpness and backlight are not there.
    cam_.tempTintMode = false;
    EXPECT_EQ(amp->Get(VideoProcAmp_WhiteBalance, &value, nullptr), E_PROP_ID_UNSUPPORTED);
    // The camera's put_TempTint would take this value, so the refusal has to be made in the
    // filter.
    EXPECT_EQ(amp->Set(VideoProcAmp_WhiteBalance, 5000, 0), E_PROP_ID_UNSUPPORTED);
    for (LONG id : {VideoProcAmp_Sharpness, VideoProcAmp_BacklightCompensation}) {
        EXPECT_EQ(amp->Get(id, &value, nullptr), E_PROP_ID_UNSUPPORTED);
        EXPECT_EQ(amp->Set(id, 0, 0), E_PROP_ID_UNSUPPORTED);
        EXPECT_EQ(amp->GetRange(id, &lo, &hi, nullptr, nullptr, nullptr), E_PROP_ID_UNSUPPORTED);
    }
    // A camera refusal passes through unchanged.
    EXPECT_EQ(amp->Get(VideoProcAmp_Contrast, nullptr, nullptr), E_POINTER);
}

// Runs the same four properties with the compatibility flag off and then on. Off, all three calls
// are refused; on, they succeed with neutral values, and a Set is accepted without effect. Either
// way the camera's settings stay as they were.
TEST_F(FilterControls, MonochromeCamerasRefuseColorPropertiesOutsideCompatibilityHosts)
{
    cam_.mono = true;
    // Differs from the neutral 0 expected below, so a real setting that leaks through would be
    // noticed.
    cam_.brightness = 7;
    ComPtr<IAMVideoProcAmp> amp = query<IAMVideoProcAmp>(filter_.get(), IID_IAMVideoProcAmp);
    struct Case {
        LONG property;
        LONG shown;  // on a compatibility host
    };
    // The neutral values: no brightness or hue shift, saturation at its default 128, and colour
    // off.
    const Case cases[] = {{VideoProcAmp_Brightness, 0},
                          {VideoProcAmp_Hue, 0},
                          {VideoProcAmp_Saturation, 128},
                          {VideoProcAmp_ColorEnable, 0}};
    // The flag changes while the filter and its interface stay the same, so it has to be looked up
    // on each call.
    for (bool compat : {false, true}) {
        g_bCompatHost = compat;
        for (const Case& c : cases) {
            LONG value = -1, flags = 0, lo = 0;
            const int before = cam_.calls;
            if (!compat) {
                EXPECT_EQ(amp->Get(c.property, &value, &flags), E_PROP_ID_UNSUPPORTED) << c.property;
                EXPECT_EQ(amp->Set(c.property, 1, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
                EXPECT_EQ(amp->GetRange(c.property, &lo, nullptr, nullptr, nullptr, nullptr), E_PROP_ID_UNSUPPORTED);
            } else {
                EXPECT_EQ(amp->Get(c.property, &value, &flags), S_OK) << c.property;
                EXPECT_EQ(value, c.shown) << c.property;
                EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
                EXPECT_EQ(amp->Set(c.property, 1, VideoProcAmp_Flags_Manual), S_OK);
                EXPECT_EQ(amp->GetRange(c.property, &lo, nullptr, nullptr, nullptr, nullptr), S_OK);
            }
            // Holds in both modes. Asking the camera whether it is monochrome is not counted, so
            // the filter may do that.
            EXPECT_EQ(cam_.calls, before) << "the camera's setting is not touched";
        }
    }
    // The accepted Set calls on the compatibility host wrote 1 for brightness, yet the camera
    // still has its 7.
    EXPECT_EQ(cam_.brightness, 7);
    // Contrast and gamma work as on colour cameras.
    EXPECT_EQ(amp->Set(VideoProcAmp_Contrast, 9, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.contrast, 9);
    // A camera without temperature shows the neutral one on a compatibility host.
    cam_.tempTintMode = false;
    // get_TempTint now fails without writing, so the 6503 below must come from the filter,
    // although the camera's field holds the same number.
    LONG value = 0;
    g_bCompatHost = true;
    EXPECT_EQ(amp->Get(VideoProcAmp_WhiteBalance, &value, nullptr), S_OK);
    EXPECT_EQ(value, 6503);
}

// Needs no camera or COM, so it uses no fixture. It checks the table and both directions, with the
// values around each boundary where the result changes.
TEST(ExposureLog2, TimesAndLog2ValuesConvert)
{
    // 2^(i-19) s, truncated to whole microseconds.
    EXPECT_EQ(g_expoLog2Table[0], 1u);
    // 2^-10 s is 976.56 us and is cut to 976.
    EXPECT_EQ(g_expoLog2Table[9], 976u);
    EXPECT_EQ(g_expoLog2Table[19], 1000000u);
    // The last entry is 2^11 = 2048 s.
    EXPECT_EQ(g_expoLog2Table[30], 2048000000u);
    struct ToLog2 {
        std::uint32_t us;
        long log2;
    };
    // The first entry that reaches the time: between two entries, the upper one.
    const ToLog2 toLog2[] = {{0, -19},   {1, -19},   {2, -18},     {976, -10},   {977, -9},        {1000, -9},
                             {1953, -9}, {1954, -8}, {1000000, 0}, {1000001, 1}, {2048000000, 11}, {3000000000u, 11}};
    // An entry's index minus 19 is the log2 value. 976 us equals entry 9 and gives -10; 977 us
    // needs entry 10 (1953 us) and gives -9. Both ends clamp: 0 us gives -19, and times beyond the
    // last entry give 11.
    for (const ToLog2& c : toLog2)
        EXPECT_EQ(ExpoTimeToLog2(c.us), c.log2) << c.us;
    struct ToTime {
        long log2;
        bool ok;
        std::uint32_t us;
    };
    // The accepted range, -31 to 12, is wider than the table. 2^12 s is 4096000000 us and still
    // fits in 32 bits, while 2^13 s would not. Below -19 the time is under 1 us and becomes 0,
    // which still counts as a success.
    const ToTime toTime[] = {{0, true, 1000000},      {-1, true, 500000}, {-9, true, 1953}, {11, true, 2048000000},
                             {12, true, 4096000000u}, {-19, true, 1},     {-20, true, 0},   {-31, true, 0},
                             {13, false, 0},          {-32, false, 0}};
    for (const ToTime& c : toTime) {
        std::uint32_t us = 77;
        EXPECT_EQ(ExpoLog2ToTime(c.log2, &us), c.ok) << c.log2;
        // After a refusal only the return value is tested; what us holds then is left open.
        if (c.ok) {
            EXPECT_EQ(us, c.us) << c.log2;
        }
    }
}

// The public interface takes the exposure as a power of two in seconds, while the camera keeps
// microseconds. Each Set carries a time and a mode, and both have to arrive.
TEST_F(FilterControls, CameraControlSetsTheExposureInBothScales)
{
    ComPtr<IAMCameraControl> control = query<IAMCameraControl>(filter_.get(), IID_IAMCameraControl);
    ASSERT_EQ(control->Set(CameraControl_Exposure, -1, CameraControl_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.expoTime, 500000u);
    EXPECT_EQ(cam_.autoExpo, 0);
    // The automatic flag does not drop the value: 0 is 2^0 s, so the time is written and auto
    // exposure is switched on.
    ASSERT_EQ(control->Set(CameraControl_Exposure, 0, CameraControl_Flags_Auto), S_OK);
    EXPECT_EQ(cam_.expoTime, 1000000u);
    EXPECT_EQ(cam_.autoExpo, 1);
    // Written straight into the field, since no whole log2 value gives 1000 us.
    cam_.expoTime = 1000;
    LONG value = 0, flags = 0;
    ASSERT_EQ(control->Get(CameraControl_Exposure, &value, &flags), S_OK);
    EXPECT_EQ(value, -9) << "1000 us lies above 976 us, so it reads as 1953 us";
    EXPECT_EQ(flags, CameraControl_Flags_Auto);
    // A manual exposure the camera refuses is reported, not hidden behind the mode switch.
    EXPECT_EQ(control->Set(CameraControl_Exposure, -19, CameraControl_Flags_Manual), E_INVALIDARG);
    // -19 is 1 us, below the camera's minimum of 100 us. Auto exposure was on before that call, so
    // the 0 here shows that the switch to manual happened although the time was refused.
    EXPECT_EQ(cam_.autoExpo, 0);
    // 40 lies outside the range that ExpoLog2ToTime converts, so there is no time to send.
    EXPECT_EQ(control->Set(CameraControl_Exposure, 40, CameraControl_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(control->Get(CameraControl_Focus, &value, &flags), E_PROP_ID_UNSUPPORTED);
    // The range in log2: 100 us reads as -13 (122 us), 60 s as 6 (64 s), 10 ms as -6 (15.6 ms).
    LONG range[5] = {};
    // All three times are rounded up to a power of two, as in Get. The lower end -13 therefore
    // stands for 122 us and stays within the camera's limits, but the upper end 6 stands for 64 s,
    // above its 60 s.
    ASSERT_EQ(control->GetRange(CameraControl_Exposure, &range[0], &range[1], &range[2], &range[3], &range[4]), S_OK);
    EXPECT_EQ(std::vector<LONG>(range, range + 5), (std::vector<LONG>{-13, 6, 1, -6, 3}));
    // Step and caps are written even when the camera's range cannot be read.
    cam_.hasExpoRange = false;
    // Both start at 0, so the values below must be written by the call that returns E_FAIL.
    LONG step = 0, caps = 0;
    EXPECT_EQ(control->GetRange(CameraControl_Exposure, nullptr, nullptr, &step, nullptr, &caps), E_FAIL);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(caps, 3);
}

TEST_F(FilterControls, PerPropertyInterfacesCallTheirSlotsInOrder)
{
    // Through every slot of the self-declared interfaces, from a pin, the first and last slots
    // included: a slot out of order lands on another property.
    ComPtr<IVideoProcAmp> amp = query<IVideoProcAmp>(preview_.get(), IID_IVideoProcAmp);
    // Shared by the calls below; several range calls ask only for the limits and pass null for the
    // rest.
    LONG value = 0, flags = 0, lo = 0, hi = 0;
    EXPECT_EQ(amp->get_BacklightCompensation(&value, &flags), E_PROP_ID_UNSUPPORTED);
    // Each property gets a value that differs from its field's start, and its own field is checked
    // right away, so a call that lands in a neighbouring slot leaves that field wrong.
    ASSERT_EQ(amp->put_Brightness(12, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.brightness, 12);
    ASSERT_EQ(amp->put_Contrast(-12, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.contrast, -12);
    ASSERT_EQ(amp->put_Gamma(120, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.gamma, 120);
    ASSERT_EQ(amp->put_Saturation(99, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.saturation, 99);
    ASSERT_EQ(amp->put_Hue(-99, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.hue, -99);
    ASSERT_EQ(amp->put_Gain(400, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.gain, 400);
    ASSERT_EQ(amp->put_WhiteBalance(3000, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.temperature, 3000);
    // Turned round as in the general interface: colour off sets the camera's grey switch to 1.
    ASSERT_EQ(amp->put_ColorEnable(0, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.chrome, 1);
    ASSERT_EQ(amp->put_PowerlineFrequency(1, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.hz, 1);
    // The lower limit 20 belongs to gamma alone among the ranges tested above, so it identifies
    // the slot.
    ASSERT_EQ(amp->getRange_Gamma(&lo, &hi, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(amp->get_Sharpness(&value, &flags), E_PROP_ID_UNSUPPORTED);
    // Properties the camera does not have still need their slots, because a missing one would
    // shift those after it.
    EXPECT_EQ(amp->get_DigitalMultiplier(&value, &flags), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(amp->getRange_WhiteBalanceComponent(&lo, &hi, nullptr, nullptr, nullptr), E_PROP_ID_UNSUPPORTED);

    ComPtr<ICameraControl> control = query<ICameraControl>(preview_.get(), IID_ICameraControl);
    // The log2 scale again: -2 is 2^-2 s = 250000 us.
    ASSERT_EQ(control->put_Exposure(-2, CameraControl_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.expoTime, 250000u);
    // This pair works in plain microseconds. On the log2 scale 2000 us would read as -8, or 3906
    // us, but here it comes back exactly.
    ASSERT_EQ(control->put_ExposureRelative(2000, CameraControl_Flags_Manual), S_OK);
    EXPECT_EQ(cam_.expoTime, 2000u);
    ASSERT_EQ(control->get_ExposureRelative(&value, &flags), S_OK);
    EXPECT_EQ(value, 2000);
    EXPECT_EQ(flags, CameraControl_Flags_Manual);
    // Auto with no time keeps the time and switches auto exposure on.
    ASSERT_EQ(control->put_ExposureRelative(0, CameraControl_Flags_Auto), S_OK);
    // The camera refuses 0 us, so passing the zero on would have failed; the time from the last
    // manual call is still there.
    EXPECT_EQ(cam_.expoTime, 2000u);
    EXPECT_EQ(cam_.autoExpo, 1);
    ASSERT_EQ(control->getRange_ExposureRelative(&lo, &hi, nullptr, nullptr, nullptr), S_OK);
    // The camera's own limits in microseconds; the next call gives the same range in log2 steps.
    EXPECT_EQ(std::vector<LONG>({lo, hi}), (std::vector<LONG>{100, 60000000}));
    ASSERT_EQ(control->getRange_Exposure(&lo, &hi, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::vector<LONG>({lo, hi}), (std::vector<LONG>{-13, 6}));
    // These calls take different numbers of arguments, so the slots are also tried with signatures
    // other than the common value-and-flags pair.
    EXPECT_EQ(control->get_Focus(&value, &flags), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(control->get_FocalLengths(&value, &lo, &hi), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(control->put_PanTilt(0, 0, 0), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(control->getRange_PanRelative(&lo, &hi, nullptr, nullptr, nullptr), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(control->put_PrivacyMode(0, 0), E_PROP_ID_UNSUPPORTED);
}
