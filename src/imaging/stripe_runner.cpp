#include "imaging/stripe_runner.h"

#include <chrono>

namespace halvec {

StripeRunner::StripeRunner(int workers)
{
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this, i] { workerLoop(i); });
        } catch (const std::system_error&) {
            break;  // fewer workers: the stripes still cover every row
        }
    }
}

StripeRunner::~StripeRunner()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        exit_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

namespace {

// How long a worker keeps looking for the next run, and the caller for the workers' end, before
// sleeping: frame stages follow each other within microseconds, and a sleeping thread takes tens
// of microseconds to wake, which is the whole run of a small stripe.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(50);
// Polls between clock reads while spinning.
constexpr int kPollsPerClockRead = 64;

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until done() or the spin time is over; true when done.
template <typename Done>
bool spinUntil(Done done)
{
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    for (;;) {
        for (int i = 0; i < kPollsPerClockRead; ++i) {
            if (done())
                return true;
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= until)
            return done();
    }
}

}  // namespace

namespace {

// chunkWord_: run number (24 bits), chunk count (20 bits), next chunk (20 bits).
constexpr int kCountShift = 20;
constexpr int kRunShift = 40;
constexpr std::uint64_t kField = (std::uint64_t{1} << 20) - 1;
constexpr int kMaxChunks = static_cast<int>(kField) / 2;  // the next-chunk field never overflows

std::uint64_t runNumber(std::uint64_t generation) { return (generation >> 2) & ((std::uint64_t{1} << 24) - 1); }

}  // namespace

void StripeRunner::publish(std::uint64_t kind)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        generation_.store(((generation_.load(std::memory_order_relaxed) >> 2) + 1) << 2 | kind,
                          std::memory_order_release);
    }
    wake_.notify_all();
}

void StripeRunner::run(CallRef<void(int, int)> fn)
{
    const int parts = participants();
    if (parts == 1) {
        fn(0, 1);
        return;
    }
    job_ = &fn;
    pending_.store(parts - 1, std::memory_order_relaxed);
    publish(kParticipants);
    fn(parts - 1, parts);
    auto finished = [this] { return pending_.load(std::memory_order_acquire) == 0; };
    if (!spinUntil(finished)) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, finished);
    }
    generation_.fetch_and(~std::uint64_t{3}, std::memory_order_release);
}

void StripeRunner::runChunks(int count, CallRef<void(int)> fn)
{
    runChunksOn(count, [&fn](int chunk, int) { fn(chunk); });
}

void StripeRunner::runChunksOn(int count, CallRef<void(int, int)> fn)
{
    if (count <= 0)
        return;
    if (threads_.empty() || count > kMaxChunks) {
        for (int c = 0; c < count; ++c)
            fn(c, participants() - 1);
        return;
    }
    const std::uint64_t runNo = runNumber(generation_.load(std::memory_order_relaxed) + 4);
    chunkJob_ = &fn;
    doneChunks_.store(0, std::memory_order_relaxed);
    chunkWord_.store(runNo << kRunShift | static_cast<std::uint64_t>(count) << kCountShift, std::memory_order_release);
    publish(kChunks);
    takeChunks(runNo, participants() - 1);
    // Every chunk done: none is left to take, so fn is not called again.
    auto finished = [&] { return doneChunks_.load(std::memory_order_acquire) == count; };
    if (!spinUntil(finished)) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, finished);
    }
    generation_.fetch_and(~std::uint64_t{3}, std::memory_order_release);
}

void StripeRunner::takeChunks(std::uint64_t runNo, int participant)
{
    std::uint64_t w = chunkWord_.load(std::memory_order_acquire);
    for (;;) {
        const std::uint64_t next = w & kField;
        const std::uint64_t count = (w >> kCountShift) & kField;
        if ((w >> kRunShift) != runNo || next >= count)
            return;
        if (!chunkWord_.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            continue;
        // The run is open while a chunk is owed: its description stands.
        (*chunkJob_)(static_cast<int>(next), participant);
        if (doneChunks_.fetch_add(1, std::memory_order_acq_rel) + 1 == static_cast<int>(count)) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_all();
        }
        w = chunkWord_.load(std::memory_order_acquire);
    }
}

void StripeRunner::workerLoop(int index)
{
    std::uint64_t seen = 0;
    auto woken = [&] {
        if (exit_.load(std::memory_order_acquire))
            return true;
        const std::uint64_t g = generation_.load(std::memory_order_acquire);
        return (g & 3) != 0 && g != seen;
    };
    for (;;) {
        if (!spinUntil(woken)) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, woken);
        }
        if (exit_.load(std::memory_order_acquire))
            return;
        const std::uint64_t g = generation_.load(std::memory_order_acquire);
        if ((g & 3) == 0 || g == seen)
            continue;
        seen = g;
        if ((g & 3) == kChunks) {
            takeChunks(runNumber(g), index);
        } else {
            // A participants' run stays open until this worker has taken part.
            (*job_)(index, participants());
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.notify_all();
            }
        }
    }
}

RowRange stripeOf(int index, int parts, int count, int grain)
{
    if (grain < 1)
        grain = 1;
    const int units = (count + grain - 1) / grain;
    const int per = units / parts;
    const int extra = units % parts;
    const int firstUnit = index * per + (index < extra ? index : extra);
    const int n = per + (index < extra ? 1 : 0);
    int begin = firstUnit * grain;
    int end = (firstUnit + n) * grain;
    if (begin > count)
        begin = count;
    if (end > count)
        end = count;
    return {begin, end};
}

void runStripes(StripeRunner* runner, CallRef<void(int, int)> fn)
{
    if (runner)
        runner->run(fn);
    else
        fn(0, 1);
}

void runChunks(StripeRunner* runner, int count, CallRef<void(int)> fn)
{
    if (runner) {
        runner->runChunks(count, fn);
        return;
    }
    for (int c = 0; c < count; ++c)
        fn(c);
}

void runChunksOn(StripeRunner* runner, int count, CallRef<void(int, int)> fn)
{
    if (runner) {
        runner->runChunksOn(count, fn);
        return;
    }
    for (int c = 0; c < count; ++c)
        fn(c, 0);
}

}  // namespace halvec
