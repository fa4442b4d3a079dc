#pragma once
// Runs one piece of work on the calling thread and a fixed set of worker threads at once, each
// participant knowing its index; the call returns when every participant is done. The demosaic
// splits rows into stripes with it only where the result equals the sequential rule.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace halvec {

class StripeRunner {
public:
    // workers threads beside the caller (0 runs everything on the caller).
    explicit StripeRunner(int workers);
    ~StripeRunner();
    StripeRunner(const StripeRunner&) = delete;
    StripeRunner& operator=(const StripeRunner&) = delete;

    // Workers plus the caller.
    int participants() const { return static_cast<int>(threads_.size()) + 1; }

    // Calls fn(index, participants()) once per participant, all at the same time (the caller
    // takes the last index), and waits for all of them.
    void run(const std::function<void(int, int)>& fn);

private:
    void workerLoop(int index);

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(int, int)>* job_ = nullptr;
    std::uint64_t generation_ = 0;
    int pending_ = 0;
    bool exit_ = false;
};

// Rows [begin, end) of part index of parts over count rows, split in whole units of grain rows.
struct RowRange {
    int begin;
    int end;
};
RowRange stripeOf(int index, int parts, int count, int grain = 1);

// Runs fn(index, parts) on runner, or fn(0, 1) on the caller when runner is null.
void runStripes(StripeRunner* runner, const std::function<void(int, int)>& fn);

}  // namespace halvec
