#pragma once
// Runs one piece of work on the calling thread and a fixed set of worker threads at once, each
// participant knowing its index; the call returns when every participant is done. The demosaic
// splits rows into stripes with it only where the result equals the sequential rule.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/call_ref.h"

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
    void run(CallRef<void(int, int)> fn);

    // Calls fn(chunk) once for each chunk 0..count-1, the chunks taken in increasing order by
    // whichever participants are running (the caller included), and returns when all are done. A
    // worker the system has not scheduled yet holds nobody up.
    void runChunks(int count, CallRef<void(int)> fn);
    // The same, fn(chunk, participant) also told which participant (0..participants() - 1, the
    // caller last) runs the chunk, so that it can work in that participant's own scratch.
    void runChunksOn(int count, CallRef<void(int, int)> fn);

private:
    void workerLoop(int index);

    std::vector<std::thread> threads_;
    // generation_ advances by 4 per run; its low bits say what is open: kParticipants for run(),
    // kChunks for runChunks(), 0 once the run is over. A chunk is taken by advancing chunkWord_,
    // which holds the run's number, its chunk count and the next chunk together, so a worker that
    // looked at an older run can never take a chunk of a newer one. A run's description is read
    // only while the run is open and a piece of it is still owed, so the caller rewrites it for the
    // next run only after every reader is done. Waits spin briefly, then sleep on the condition
    // variables under mutex_.
    static constexpr std::uint64_t kParticipants = 1;
    static constexpr std::uint64_t kChunks = 3;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const CallRef<void(int, int)>* job_ = nullptr;
    const CallRef<void(int, int)>* chunkJob_ = nullptr;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> chunkWord_{0};
    std::atomic<int> pending_{0};  // participants of run() not yet done
    std::atomic<int> doneChunks_{0};
    std::atomic<bool> exit_{false};

    void publish(std::uint64_t kind);
    // Takes and runs chunks of chunked run number runNo while there are any, as participant.
    void takeChunks(std::uint64_t runNo, int participant);
};

// Rows [begin, end) of part index of parts over count rows, split in whole units of grain rows.
struct RowRange {
    int begin;
    int end;
};
RowRange stripeOf(int index, int parts, int count, int grain = 1);

// Runs fn(index, parts) on runner, or fn(0, 1) on the caller when runner is null.
void runStripes(StripeRunner* runner, CallRef<void(int, int)> fn);

// Runs fn(chunk) for chunks 0..count-1 on runner, or in order on the caller when runner is null.
void runChunks(StripeRunner* runner, int count, CallRef<void(int)> fn);
// The same with fn(chunk, participant); the caller alone is participant 0.
void runChunksOn(StripeRunner* runner, int count, CallRef<void(int, int)> fn);

}  // namespace halvec
