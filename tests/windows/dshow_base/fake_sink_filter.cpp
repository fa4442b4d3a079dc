#include "fake_sink_filter.h"

#include "fake_input_pin.h"

namespace halvec::test {

FakeSinkFilter::FakeSinkFilter() : CBaseFilter(L"FakeSinkFilter", nullptr, &sinkLock_, CLSID_FakeSink)
{
    input_ = new FakeInputPin(this, &sinkLock_);
}

FakeSinkFilter::~FakeSinkFilter() { delete input_; }

CBasePin* FakeSinkFilter::GetPin(int index) { return index == 0 ? input_ : nullptr; }

}  // namespace halvec::test
