#pragma once
// A one-pin sink on the base classes whose input pin records what it is given: the allocator
// negotiation, the samples and the end of stream. It refuses to provide an allocator, so the
// source's pin must bring the system memory allocator.

#include <mutex>
#include <vector>

#include "dshow_base/base_filter.h"
#include "dshow_base/com_ptr.h"

namespace halvec::test {

class FakeInputPin;

// {0D7C5E21-6A3B-4F08-B1C4-8E2F9A6D3B50}
inline constexpr CLSID CLSID_FakeSink = {0x0d7c5e21, 0x6a3b, 0x4f08, {0xb1, 0xc4, 0x8e, 0x2f, 0x9a, 0x6d, 0x3b, 0x50}};

struct ReceivedSample {
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    bool timed = false;
    bool syncPoint = false;
    long length = 0;
    std::vector<BYTE> head;  // the first bytes of the data
};

class FakeSinkFilter : public CBaseFilter {
public:
    FakeSinkFilter();
    ~FakeSinkFilter() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    FakeInputPin* Input() const { return input_; }

private:
    CCritSec sinkLock_;
    FakeInputPin* input_;
};

}  // namespace halvec::test
