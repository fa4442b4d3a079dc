// A DirectShow capture host: finds a video-input device through the system device enumerator,
// builds device -> sample grabber -> null renderer with the capture graph builder, streams a
// number of frames (once the camera's auto exposure has settled), saves the last one (and, when
// the device has a "~Still" pin, one still) as BMP files, optionally takes screenshots of the
// running filter's property pages, and prints one summary line:
//   frames=<n> fps=<x> size=<w>x<h> still=<w>x<h> exposure=<us> gain=<percent>
//
// usage: capture_host [--device <part of the friendly name>] [--frames <n>] [--out <folder>]
//                     [--timeout <ms>] [--pages <folder>]

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include <qedit.h>
#include <shellapi.h>

#include "camera_face/ferrux_interfaces.h"
#include "dshow_base/com_ptr.h"
#include "dshow_base/dshow_platform.h"
#include "dshow_base/video_input_devices.h"
#include "dshow_base/media_type.h"
#include "page_shots.h"

using halvec::ComPtr;

namespace {

// {C1F400A0-3F08-11D3-9F0B-006008039E37}
const CLSID kClsidSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
// {C1F400A4-3F08-11D3-9F0B-006008039E37}
const CLSID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

constexpr int kDefaultFrames = 100;
// The longest wait for a frame: long enough for a slow camera's first ones; --timeout sets another.
constexpr DWORD kDefaultTimeoutMs = 30000;
// How often the wait loops look at the graph's events.
constexpr long kEventPollMs = 10;
// Frames the auto exposure gets to reach the scene's level before frames are counted: on the
// simulated sky it settles within 15 (the stock-client suite holds it to that).
constexpr int kSettleFrames = 15;

struct Options {
    std::wstring device;  // empty: the first device
    int frames = kDefaultFrames;
    std::wstring out = L".";
    DWORD timeoutMs = kDefaultTimeoutMs;
    std::wstring pages;  // empty: no page screenshots
};

// Counts samples up to a limit, after passing over a number of first ones, and keeps a copy of
// the last one counted.
class FrameSink : public ISampleGrabberCB {
public:
    explicit FrameSink(int limit, int skip = 0) : limit_(limit), skip_(skip) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Owned by main's stack frame, which outlives the graph.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++samples_;
        if (skip_ > 0) {
            --skip_;
            return S_OK;
        }
        if (count_ >= limit_)
            return S_OK;
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (count_ == 0)
            first_ = now;
        last_ = now;
        ++count_;
        // Only the first and the final frame are copied: frames can be tens of megabytes.
        if (count_ == 1 || count_ == limit_) {
            BYTE* data = nullptr;
            if (SUCCEEDED(sample->GetPointer(&data)) && data) {
                frame_.assign(data, data + sample->GetActualDataLength());
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    int Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    // Every sample that arrived, passed over or counted.
    int Samples()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return samples_;
    }
    double Fps()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LARGE_INTEGER freq;
        QueryPerformanceFrequency(&freq);
        const double seconds = static_cast<double>(last_.QuadPart - first_.QuadPart) /
                               static_cast<double>(freq.QuadPart);
        return count_ > 1 && seconds > 0 ? (count_ - 1) / seconds : 0.0;
    }
    std::vector<BYTE> Frame()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return frame_;
    }

private:
    std::mutex mutex_;
    const int limit_;
    int skip_;
    int samples_ = 0;
    int count_ = 0;
    LARGE_INTEGER first_ = {};
    LARGE_INTEGER last_ = {};
    std::vector<BYTE> frame_;
};

void fail(const wchar_t* what, HRESULT hr)
{
    std::fwprintf(stderr, L"capture_host: %ls (0x%08lx)\n", what, static_cast<unsigned long>(hr));
}

bool parseOptions(Options& o)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return false;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::wstring arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == L"--device" && hasValue) {
            o.device = argv[++i];
        } else if (arg == L"--frames" && hasValue) {
            o.frames = _wtoi(argv[++i]);
            ok = o.frames > 0;
        } else if (arg == L"--out" && hasValue) {
            o.out = argv[++i];
        } else if (arg == L"--timeout" && hasValue) {
            o.timeoutMs = static_cast<DWORD>(_wtoi(argv[++i]));
        } else if (arg == L"--pages" && hasValue) {
            o.pages = argv[++i];
        } else {
            ok = false;
        }
    }
    LocalFree(argv);
    return ok;
}

std::wstring lower(std::wstring s)
{
    for (wchar_t& c : s)
        c = static_cast<wchar_t>(towlower(c));
    return s;
}

// The first video-input device whose friendly name contains `part` (any device when empty).
HRESULT findDevice(const std::wstring& part, ComPtr<IBaseFilter>& device, std::wstring& name)
{
    const std::wstring wanted = lower(part);
    HRESULT bound = VFW_E_NOT_FOUND;
    const HRESULT listed = halvec::VisitVideoInputDevices([&](const std::wstring& friendly, IMoniker* moniker) {
        if (!wanted.empty() && lower(friendly).find(wanted) == std::wstring::npos)
            return false;
        bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, device.putVoid());
        if (SUCCEEDED(bound))
            name = friendly;
        return true;
    });
    return FAILED(listed) ? listed : bound;
}

// Switches the device's auto exposure on through its camera control, keeping the exposure time
// as the starting point. False when the device has no such control or refuses it.
bool switchAutoExposureOn(IBaseFilter* device)
{
    ComPtr<IAMCameraControl> cameraControl;
    if (FAILED(device->QueryInterface(IID_IAMCameraControl, cameraControl.putVoid())))
        return false;
    LONG value = 0, flags = 0;
    HRESULT hr = cameraControl->Get(CameraControl_Exposure, &value, &flags);
    if (SUCCEEDED(hr))
        hr = cameraControl->Set(CameraControl_Exposure, value, CameraControl_Flags_Auto);
    if (FAILED(hr))
        fail(L"the auto exposure was refused", hr);
    return SUCCEEDED(hr);
}

// A sample grabber for RGB24 video with its callback, and a null renderer, both in the graph.
HRESULT addGrabberChain(IGraphBuilder* graph, const wchar_t* tag, FrameSink* sink, ComPtr<IBaseFilter>& grabberFilter,
                        ComPtr<ISampleGrabber>& grabber, ComPtr<IBaseFilter>& renderer)
{
    HRESULT hr = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  grabberFilter.putVoid());
    if (FAILED(hr))
        return hr;
    hr = grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.putVoid());
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE want = {};
    want.majortype = MEDIATYPE_Video;
    want.subtype = MEDIASUBTYPE_RGB24;
    hr = grabber->SetMediaType(&want);
    if (SUCCEEDED(hr))
        hr = grabber->SetCallback(sink, 0);
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(grabberFilter.get(), (std::wstring(tag) + L" Grabber").c_str());
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, renderer.putVoid());
    if (FAILED(hr))
        return hr;
    return graph->AddFilter(renderer.get(), (std::wstring(tag) + L" Renderer").c_str());
}

// Width and height of the grabber's connected type; 0x0 when unknown.
SIZE grabbedSize(ISampleGrabber* grabber, BITMAPINFOHEADER* header)
{
    AM_MEDIA_TYPE mt = {};
    SIZE size = {0, 0};
    if (SUCCEEDED(grabber->GetConnectedMediaType(&mt))) {
        if (const BITMAPINFOHEADER* bih = halvec::VideoBitmapHeader(mt)) {
            size.cx = bih->biWidth;
            size.cy = bih->biHeight < 0 ? -bih->biHeight : bih->biHeight;
            if (header)
                *header = *bih;
        }
        halvec::FreeMediaType(mt);
    }
    return size;
}

bool writeBmp(const std::wstring& path, const BITMAPINFOHEADER& header, const std::vector<BYTE>& pixels)
{
    const std::uint32_t image = halvec::DibImageSize(header.biWidth, header.biHeight, header.biBitCount);
    if (image == 0 || pixels.size() < image)
        return false;
    BITMAPINFOHEADER info = header;
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biSizeImage = image;
    info.biClrUsed = 0;
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + image;
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    bool ok = std::fwrite(&file, sizeof(file), 1, f) == 1 && std::fwrite(&info, sizeof(info), 1, f) == 1 &&
              std::fwrite(pixels.data(), 1, image, f) == image;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Waits until the sink counted `count` frames; false when no frame came for `timeoutMs` (a long
// auto exposure makes a run of many frames take minutes) or the graph reports an error or the
// end of the stream.
bool waitForFrames(FrameSink& sink, int count, IMediaEvent* events, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    int seen = sink.Samples();
    while (sink.Count() < count) {
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        if (events->GetEvent(&code, &p1, &p2, kEventPollMs) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_ERRORABORT || code == EC_COMPLETE || code == EC_USERABORT) {
                if (code == EC_ERRORABORT)
                    fail(L"the stream reported an error", static_cast<HRESULT>(p1));
                return sink.Count() >= count;
            }
        }
        const int now = sink.Samples();
        if (now != seen) {
            seen = now;
            start = GetTickCount();
        } else if (GetTickCount() - start > timeoutMs) {
            return false;
        }
    }
    return true;
}

int run(const Options& o)
{
    ComPtr<IBaseFilter> device;
    std::wstring deviceName;
    HRESULT hr = findDevice(o.device, device, deviceName);
    if (FAILED(hr)) {
        fail(L"no matching video-input device", hr);
        return 2;
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
    if (SUCCEEDED(hr)) {
        hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                              builder.putVoid());
    }
    if (SUCCEEDED(hr))
        hr = builder->SetFiltergraph(graph.get());
    if (SUCCEEDED(hr))
        hr = graph->AddFilter(device.get(), deviceName.c_str());
    if (FAILED(hr)) {
        fail(L"cannot build the graph", hr);
        return 2;
    }

    // The filter opens its camera with auto exposure off, at a fixed short exposure: the host
    // lets the camera find the scene's level itself.
    const bool autoExposure = switchAutoExposureOn(device.get());
    FrameSink previewSink(o.frames, autoExposure ? kSettleFrames : 0);
    ComPtr<IBaseFilter> previewGrabberFilter, previewRenderer;
    ComPtr<ISampleGrabber> previewGrabber;
    hr = addGrabberChain(graph.get(), L"Preview", &previewSink, previewGrabberFilter, previewGrabber, previewRenderer);
    if (SUCCEEDED(hr)) {
        hr = builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, device.get(), previewGrabberFilter.get(),
                                   previewRenderer.get());
    }
    if (FAILED(hr)) {
        fail(L"cannot connect the capture pin", hr);
        return 2;
    }

    FrameSink stillSink(1);
    ComPtr<IBaseFilter> stillGrabberFilter, stillRenderer;
    ComPtr<ISampleGrabber> stillGrabber;
    ComPtr<IPin> stillPin;
    ComPtr<IAMVideoControl> videoControl;
    if (SUCCEEDED(device->FindPin(L"~Still", stillPin.put()))) {
        hr = addGrabberChain(graph.get(), L"Still", &stillSink, stillGrabberFilter, stillGrabber, stillRenderer);
        if (SUCCEEDED(hr)) {
            hr = builder->RenderStream(&PIN_CATEGORY_STILL, &MEDIATYPE_Video, device.get(), stillGrabberFilter.get(),
                                       stillRenderer.get());
        }
        if (SUCCEEDED(hr))
            hr = device->QueryInterface(IID_IAMVideoControl, videoControl.putVoid());
        if (FAILED(hr)) {
            fail(L"cannot connect the still pin", hr);
            return 2;
        }
    }

    // No reference clock: the renderers take each frame as it comes, so the host measures the
    // device's own rate, whatever its time stamps say.
    ComPtr<IMediaFilter> graphFilter;
    if (SUCCEEDED(graph.as(graphFilter, IID_IMediaFilter)))
        graphFilter->SetSyncSource(nullptr);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    hr = graph.as(control, IID_IMediaControl);
    if (SUCCEEDED(hr))
        hr = graph.as(events, IID_IMediaEvent);
    if (SUCCEEDED(hr))
        hr = control->Run();
    if (FAILED(hr)) {
        fail(L"the graph does not run", hr);
        return 2;
    }

    const bool framesOk = waitForFrames(previewSink, o.frames, events.get(), o.timeoutMs);
    bool stillOk = !stillPin;
    if (stillPin && framesOk) {
        hr = videoControl->SetMode(stillPin.get(), VideoControlFlag_Trigger);
        if (FAILED(hr))
            fail(L"the still trigger was refused", hr);
        stillOk = SUCCEEDED(hr) && waitForFrames(stillSink, 1, events.get(), o.timeoutMs);
    }
    // What the frames were taken with, and the pages of the filter as it runs.
    std::uint32_t exposure = 0;
    std::uint16_t gain = 0;
    ComPtr<halvec::IFerrux> cam;
    if (SUCCEEDED(device->QueryInterface(halvec::IID_IFerrux, cam.putVoid()))) {
        cam->get_ExpoTime(&exposure);
        cam->get_ExpoAGain(&gain);
    }
    bool pagesOk = true;
    if (!o.pages.empty()) {
        std::vector<std::wstring> failures;
        pagesOk = !halvec::tools::ShootPages(device.get(), o.pages, &failures).empty() && failures.empty();
        for (const std::wstring& f : failures)
            std::fwprintf(stderr, L"capture_host: page %ls\n", f.c_str());
    }
    control->Stop();

    BITMAPINFOHEADER previewHeader = {};
    const SIZE size = grabbedSize(previewGrabber.get(), &previewHeader);
    SIZE still = {0, 0};
    bool filesOk = true;
    if (previewSink.Count() > 0)
        filesOk = writeBmp(o.out + L"\\snapshot.bmp", previewHeader, previewSink.Frame());
    if (stillPin && stillSink.Count() > 0) {
        BITMAPINFOHEADER stillHeader = {};
        still = grabbedSize(stillGrabber.get(), &stillHeader);
        filesOk = writeBmp(o.out + L"\\still.bmp", stillHeader, stillSink.Frame()) && filesOk;
    }
    if (!filesOk)
        fail(L"cannot write the images", HRESULT_FROM_WIN32(ERROR_WRITE_FAULT));

    std::printf("frames=%d fps=%.2f size=%ldx%ld still=%ldx%ld exposure=%u gain=%u\n", previewSink.Count(),
                previewSink.Fps(), static_cast<long>(size.cx), static_cast<long>(size.cy), static_cast<long>(still.cx),
                static_cast<long>(still.cy), static_cast<unsigned>(exposure), static_cast<unsigned>(gain));
    std::fflush(stdout);
    return framesOk && stillOk && filesOk && pagesOk ? 0 : 1;
}

}  // namespace

int main()
{
    Options options;
    if (!parseOptions(options)) {
        std::fprintf(stderr,
                     "usage: capture_host [--device <name part>] [--frames <n>] [--out <folder>] [--timeout <ms>] "
                     "[--pages <folder>]\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return 2;
    const int result = run(options);
    CoUninitialize();
    return result;
}
