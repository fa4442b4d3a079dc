#include "ui/win32/size_pin.h"

#include <utility>

#include "dshow_base/com_ptr.h"
#include "dshow_base/media_type.h"

namespace halvec {

namespace {

// Filters followed down from the pin: a capture graph's chain is a few filters long.
constexpr int kDownstreamDepth = 8;

// The filter that owns the pin, with a reference of its own.
ComPtr<IBaseFilter> OwnerOf(IPin* pin)
{
    ComPtr<IBaseFilter> filter;
    PIN_INFO info = {};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return filter;
    filter = ComPtr<IBaseFilter>::adopt(info.pFilter);
    return filter;
}

// The width and height of a connection's video, or 0 x 0.
std::pair<LONG, LONG> ConnectionSize(IPin* pin)
{
    AM_MEDIA_TYPE type = {};
    if (FAILED(pin->ConnectionMediaType(&type)))
        return {0, 0};
    const BITMAPINFOHEADER* header = VideoBitmapHeader(type);
    const std::pair<LONG, LONG> size = header ? std::make_pair(header->biWidth, header->biHeight)
                                              : std::make_pair(LONG{0}, LONG{0});
    FreeMediaType(type);
    return size;
}

// A filter that passes frames through in place keeps its output at the old size unless it
// connects that output again itself, and not every one does: its outputs at another size than
// the new input are connected again, down the chain.
void FollowDownstream(IFilterGraph2* graph, IPin* input, std::pair<LONG, LONG> size, int depth)
{
    PIN_INFO info = {};
    if (depth == 0 || FAILED(input->QueryPinInfo(&info)))
        return;
    ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::adopt(info.pFilter);
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.put())))
        return;
    for (ComPtr<IPin> pin; pins->Next(1, pin.put(), nullptr) == S_OK;) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        ComPtr<IPin> next;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT ||
            FAILED(pin->ConnectedTo(next.put())))
            continue;
        const std::pair<LONG, LONG> at = ConnectionSize(pin.get());
        if (at.first == 0 || at == size || FAILED(graph->ReconnectEx(pin.get(), nullptr)))
            continue;
        FollowDownstream(graph, next.get(), size, depth - 1);
    }
}

}  // namespace

bool PinStreams(IPin* pin)
{
    ComPtr<IBaseFilter> filter = OwnerOf(pin);
    FILTER_STATE state = State_Stopped;
    return filter && SUCCEEDED(filter->GetState(0, &state)) && state != State_Stopped;
}

HRESULT ReconnectAtCurrentFormat(IPin* pin)
{
    ComPtr<IPin> peer;
    if (!pin || FAILED(pin->ConnectedTo(peer.put())))
        return S_FALSE;
    ComPtr<IBaseFilter> filter = OwnerOf(pin);
    FILTER_INFO info = {};
    if (!filter || FAILED(filter->QueryFilterInfo(&info)) || !info.pGraph)
        return S_FALSE;
    ComPtr<IFilterGraph> graph = ComPtr<IFilterGraph>::adopt(info.pGraph);
    ComPtr<IFilterGraph2> graph2;
    ComPtr<IAMStreamConfig> config;
    if (FAILED(graph.as(graph2, IID_IFilterGraph2)) ||
        FAILED(pin->QueryInterface(IID_IAMStreamConfig, config.putVoid())))
        return E_NOINTERFACE;
    AM_MEDIA_TYPE* type = nullptr;
    HRESULT hr = config->GetFormat(&type);
    if (FAILED(hr))
        return hr;
    hr = graph2->ReconnectEx(pin, type);
    DeleteMediaType(type);
    if (FAILED(hr))
        return hr;
    peer.reset();
    if (SUCCEEDED(pin->ConnectedTo(peer.put())))
        FollowDownstream(graph2.get(), peer.get(), ConnectionSize(pin), kDownstreamDepth);
    return hr;
}

}  // namespace halvec
