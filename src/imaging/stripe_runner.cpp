#include "imaging/stripe_runner.h"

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
        exit_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
        t.join();
}

void StripeRunner::run(const std::function<void(int, int)>& fn)
{
    const int parts = participants();
    if (parts > 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &fn;
        pending_ = parts - 1;
        ++generation_;
    }
    wake_.notify_all();
    fn(parts - 1, parts);
    if (parts > 1) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        job_ = nullptr;
    }
}

void StripeRunner::workerLoop(int index)
{
    std::uint64_t seen = 0;
    for (;;) {
        const std::function<void(int, int)>* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return exit_ || generation_ != seen; });
            if (exit_)
                return;
            seen = generation_;
            job = job_;
        }
        (*job)(index, participants());
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--pending_ == 0)
                done_.notify_one();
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

void runStripes(StripeRunner* runner, const std::function<void(int, int)>& fn)
{
    if (runner)
        runner->run(fn);
    else
        fn(0, 1);
}

}  // namespace halvec
