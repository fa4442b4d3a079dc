#pragma once
// A scripted device behind the USB seam, for the cases where a test must say exactly what each
// bulk read returns (block lengths, errors, silence) and in which order: every submitted read
// takes the next scripted outcome, or stays pending until one is queued or it is cancelled.
// Control requests go to a handler the test supplies (default: every request succeeds empty).

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/hresult.h"
#include "transport/usb_io.h"

namespace halvec::test {

struct ReadOutcome {
    std::uint32_t bytes = 0;
    std::uint8_t fill = 0;  // content of the bytes delivered
    UsbError error = 0;
};

struct ControlCall {
    UsbControlSetup setup;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> out;  // OUT data stage
};

class ScriptedState {
public:
    std::mutex lock;
    UsbDeviceDescriptor descriptor{18, 1, 0x0300, 0, 0, 0, 9, 0x35F1, 0x5100, 0x0100, 0, 0, 0, 1};
    UsbError descriptorError = 0;
    UsbError openError = 0;
    bool gone = false;
    bool noTransfers = false;  // createTransfer fails (no resources)
    int openDevices = 0;
    std::function<UsbError(const UsbControlSetup&, std::uint8_t*, std::uint32_t, std::uint32_t*)> control;
    std::vector<ControlCall> calls;
    std::deque<ReadOutcome> script;
    std::uint32_t pending = 0;  // reads submitted and not yet finished
    std::uint32_t maxPending = 0;
    std::uint32_t submitted = 0;
    std::uint32_t aborts = 0;
    std::uint32_t resets = 0;
    std::vector<const void*> readTargets;  // where each bulk read was asked to land

    struct Read;
    std::deque<Read*> waiting;
    void deliverLocked();
};

struct ScriptedState::Read {
    os::Event done{true, false};
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    bool running = false;
    UsbError result = 0;
    std::uint32_t bytes = 0;
};

inline void ScriptedState::deliverLocked()
{
    while (!waiting.empty() && !script.empty()) {
        Read* r = waiting.front();
        waiting.pop_front();
        const ReadOutcome o = script.front();
        script.pop_front();
        r->result = o.error;
        r->bytes = o.error ? 0 : std::min(o.bytes, r->length);
        if (r->bytes)
            std::memset(r->buffer, o.fill, r->bytes);
        r->running = false;
        --pending;
        r->done.set();
    }
}

class ScriptedTransfer : public UsbTransfer {
public:
    explicit ScriptedTransfer(std::shared_ptr<ScriptedState> s) : state(std::move(s)) {}
    ~ScriptedTransfer() override
    {
        std::lock_guard<std::mutex> g(state->lock);
        finishLocked(static_cast<UsbError>(ERROR_OPERATION_ABORTED));
    }
    os::Event& completion() override { return read.done; }
    void finishLocked(UsbError e)
    {
        if (!read.running)
            return;
        for (auto it = state->waiting.begin(); it != state->waiting.end(); ++it)
            if (*it == &read) {
                state->waiting.erase(it);
                break;
            }
        read.running = false;
        read.result = e;
        read.bytes = 0;
        --state->pending;
        read.done.set();
    }
    std::shared_ptr<ScriptedState> state;
    ScriptedState::Read read;
};

class ScriptedDevice : public UsbDevice {
public:
    explicit ScriptedDevice(std::shared_ptr<ScriptedState> s) : state(std::move(s))
    {
        std::lock_guard<std::mutex> g(state->lock);
        ++state->openDevices;
    }
    ~ScriptedDevice() override
    {
        std::lock_guard<std::mutex> g(state->lock);
        --state->openDevices;
    }
    UsbError initialize(std::uint8_t) override { return 0; }
    UsbError readDeviceDescriptor(UsbDeviceDescriptor& out) override
    {
        std::lock_guard<std::mutex> g(state->lock);
        if (state->descriptorError)
            return state->descriptorError;
        out = state->descriptor;
        return 0;
    }
    UsbError controlTransfer(const UsbControlSetup& setup, void* data, std::uint32_t length, std::uint32_t* transferred,
                             std::uint32_t) override
    {
        std::function<UsbError(const UsbControlSetup&, std::uint8_t*, std::uint32_t, std::uint32_t*)> handler;
        {
            std::lock_guard<std::mutex> g(state->lock);
            ControlCall call{setup, length, {}};
            if (!setup.in && data)
                call.out.assign(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + length);
            state->calls.push_back(std::move(call));
            handler = state->control;
        }
        if (!handler) {
            *transferred = setup.in ? 0 : length;
            return 0;
        }
        return handler(setup, static_cast<std::uint8_t*>(data), length, transferred);
    }
    std::unique_ptr<UsbTransfer> createTransfer() override
    {
        if (state->noTransfers)
            return nullptr;
        return std::make_unique<ScriptedTransfer>(state);
    }
    UsbError submit(UsbTransfer& t, void* buffer, std::uint32_t length)
    {
        auto& st = static_cast<ScriptedTransfer&>(t);
        std::lock_guard<std::mutex> g(state->lock);
        if (state->gone)
            return static_cast<UsbError>(ERROR_GEN_FAILURE);
        st.read.done.reset();
        st.read.buffer = static_cast<std::uint8_t*>(buffer);
        st.read.length = length;
        st.read.running = true;
        ++state->pending;
        ++state->submitted;
        state->maxPending = std::max(state->maxPending, state->pending);
        state->readTargets.push_back(buffer);
        state->waiting.push_back(&st.read);
        state->deliverLocked();
        return static_cast<UsbError>(ERROR_IO_PENDING);
    }
    UsbError submitBulkRead(UsbTransfer& t, std::uint8_t, void* buffer, std::uint32_t length) override
    {
        return submit(t, buffer, length);
    }
    UsbError submitPipeRead(UsbTransfer& t, std::uint8_t, void* buffer, std::uint32_t length) override
    {
        return submit(t, buffer, length);
    }
    UsbError transferResult(UsbTransfer& t, bool wait, std::uint32_t* transferred) override
    {
        auto& st = static_cast<ScriptedTransfer&>(t);
        if (wait)
            st.read.done.wait();
        std::lock_guard<std::mutex> g(state->lock);
        if (st.read.running)
            return static_cast<UsbError>(ERROR_IO_INCOMPLETE);
        *transferred = st.read.bytes;
        return st.read.result;
    }
    void cancelTransfer(UsbTransfer& t) override
    {
        std::lock_guard<std::mutex> g(state->lock);
        static_cast<ScriptedTransfer&>(t).finishLocked(static_cast<UsbError>(ERROR_OPERATION_ABORTED));
    }
    UsbError writePipe(std::uint8_t, const void*, std::uint32_t length, std::uint32_t* transferred) override
    {
        *transferred = length;
        return 0;
    }
    UsbError abortPipe(std::uint8_t) override
    {
        std::lock_guard<std::mutex> g(state->lock);
        ++state->aborts;
        while (!state->waiting.empty()) {
            ScriptedState::Read* r = state->waiting.front();
            state->waiting.pop_front();
            r->running = false;
            r->result = static_cast<UsbError>(ERROR_OPERATION_ABORTED);
            r->bytes = 0;
            --state->pending;
            r->done.set();
        }
        return 0;
    }
    UsbError resetPipe(std::uint8_t) override
    {
        std::lock_guard<std::mutex> g(state->lock);
        ++state->resets;
        return 0;
    }
    UsbError queryDeviceGone(bool& gone) override
    {
        std::lock_guard<std::mutex> g(state->lock);
        gone = state->gone;
        return 0;
    }
    std::shared_ptr<ScriptedState> state;
};

// Claims the ids it was given; each open hands out a device on the shared state.
class ScriptedBackend : public UsbBackend {
public:
    ScriptedBackend(std::u16string id, std::shared_ptr<ScriptedState> s) : id_(std::move(id)), state(std::move(s)) {}
    bool claims(const UsbOpenRequest& r) const override { return r.deviceId == id_; }
    UsbError open(const UsbOpenRequest&, std::unique_ptr<UsbDevice>& device) override
    {
        {
            std::lock_guard<std::mutex> g(state->lock);
            if (state->openError)
                return state->openError;
        }
        device = std::make_unique<ScriptedDevice>(state);
        return 0;
    }

private:
    std::u16string id_;

public:
    std::shared_ptr<ScriptedState> state;
};

}  // namespace halvec::test

namespace halvec::test {

inline void pushReads(ScriptedState& s, std::initializer_list<ReadOutcome> outcomes)
{
    std::lock_guard<std::mutex> g(s.lock);
    for (const ReadOutcome& o : outcomes)
        s.script.push_back(o);
    s.deliverLocked();
}

inline std::uint32_t pendingReads(ScriptedState& s)
{
    std::lock_guard<std::mutex> g(s.lock);
    return s.pending;
}

}  // namespace halvec::test
