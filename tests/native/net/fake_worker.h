#pragma once
// A stand-in for the network-camera manager's worker, shared by the network suites.

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/g_dev.h"
#include "net/g_mgr.h"

namespace halvec::test {

// Stands in for the manager's worker: woken by the 't' byte, it takes the context's commands in
// order and answers each from a table by id (answer bytes and outcome).
class FakeWorker {
public:
    struct Answer {
        std::vector<std::uint8_t> bytes;
        HRESULT outcome = S_OK;
    };

    explicit FakeWorker(std::shared_ptr<GDev> dev, bool inline_ = false) : dev_(std::move(dev))
    {
        mgr_.wakeSock = [this, inline_](char c) {
            wakes_ += c == 't' ? 1 : 0;
            if (inline_) {
                serveAll();  // completes before the submitter starts to wait
                return;
            }
            std::lock_guard<std::mutex> hold(m_);
            ++pending_;
            cv_.notify_all();
        };
        if (!inline_) {
            mgr_.thread = std::thread([this] { run(); });
        }
        g_gmgr = &mgr_;
    }

    ~FakeWorker()
    {
        {
            std::lock_guard<std::mutex> hold(m_);
            mgr_.running = false;
            cv_.notify_all();
        }
        if (mgr_.thread.joinable()) {
            mgr_.thread.join();
        }
        g_gmgr = nullptr;
    }

    void answer(std::uint32_t id, Answer a)
    {
        std::lock_guard<std::mutex> hold(m_);
        answers_[id] = std::move(a);
    }
    // Answers every command the table does not name.
    void respond(std::function<Answer(const GCmd&)> f)
    {
        std::lock_guard<std::mutex> hold(m_);
        responder_ = std::move(f);
    }
    bool silent = false;  // takes nothing: every wait times out
    std::atomic<int> wakes_{0};
    std::vector<GCmd> seen()
    {
        std::lock_guard<std::mutex> hold(m_);
        return seen_;
    }
    GMgr& mgr() { return mgr_; }

    void serveAll()
    {
        while (!silent) {
            auto cmd = dev_->takeCommand();
            if (!cmd) {
                return;
            }
            Answer a;
            {
                std::lock_guard<std::mutex> hold(m_);
                seen_.push_back(*cmd);
                const auto it = answers_.find(cmd->id);
                if (it != answers_.end()) {
                    a = it->second;
                } else if (responder_) {
                    a = responder_(*cmd);
                }
            }
            if (cmd->response) {
                cmd->response->complete(a.outcome, [&] { cmd->data = a.bytes; });
            }
        }
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> hold(m_);
        while (mgr_.running) {
            cv_.wait(hold, [this] { return pending_ > 0 || !mgr_.running; });
            pending_ = 0;
            hold.unlock();
            serveAll();
            hold.lock();
        }
    }

    std::shared_ptr<GDev> dev_;
    GMgr mgr_;
    std::mutex m_;
    std::condition_variable cv_;
    int pending_ = 0;
    std::map<std::uint32_t, Answer> answers_;
    std::vector<GCmd> seen_;
    std::function<Answer(const GCmd&)> responder_;
};

inline std::vector<std::uint8_t> le32(std::int32_t v)
{
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

}  // namespace halvec::test
