#pragma once
// The lookup tables the per-pixel stages read, double-buffered: a setter rebuilds the copy no
// frame is reading and then publishes it, so a frame never sees a half-built table.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

namespace halvec {

template <typename S>
struct PlTables {
    static constexpr int kEntries = sizeof(S) == 1 ? 256 : 65536;
    // Q14 colour products. At 16 bits one entry reaches 65535 x coefficient and a stage adds
    // three of them, more than 32 bits hold once a coefficient exceeds 1; the wide twin keeps
    // 64-bit entries.
    using ColorEntry = std::conditional_t<sizeof(S) == 1, std::int32_t, std::int64_t>;

    ColorEntry color[9][kEntries];  // (output r, input c) row-major
    S wb[3][kEntries];              // red, green, blue
    S tone[kEntries];
    S level[4][kEntries];       // grey, red, green, blue
    double hsMatrix[9];         // hue/saturation matrix; row 0 serves the grey path
    std::int32_t colorCoef[9];  // Q14 coefficients of hue/saturation x colour matrix
    std::uint8_t wbActive;      // the white-balance tables are not the identity
};

// Which copy is live, and how many frames read each copy.
struct PlTableSync {
    std::atomic<int> live{0};
    std::atomic<int> readers[2] = {0, 0};
    std::mutex writeLock;  // one rebuild at a time
};

// Held by a frame for as long as it reads the tables.
template <typename S>
class PlTableGuard {
public:
    PlTableGuard(PlTableSync& sync, const PlTables<S>* copies) : sync_(sync)
    {
        for (;;) {
            index_ = sync_.live.load();
            sync_.readers[index_].fetch_add(1);
            if (sync_.live.load() == index_)
                break;
            sync_.readers[index_].fetch_sub(1);
        }
        tables_ = &copies[index_];
    }
    ~PlTableGuard() { sync_.readers[index_].fetch_sub(1); }
    PlTableGuard(const PlTableGuard&) = delete;
    PlTableGuard& operator=(const PlTableGuard&) = delete;

    const PlTables<S>& tables() const { return *tables_; }

private:
    PlTableSync& sync_;
    int index_ = 0;
    const PlTables<S>* tables_ = nullptr;
};

// Held by a setter while it rebuilds: starts from a copy of the live tables, publishes on
// destruction. Waits for frames still reading the spare copy (at most one frame).
template <typename S>
class PlTableWriter {
public:
    PlTableWriter(PlTableSync& sync, PlTables<S>* copies);
    ~PlTableWriter() { sync_.live.store(back_); }
    PlTableWriter(const PlTableWriter&) = delete;
    PlTableWriter& operator=(const PlTableWriter&) = delete;

    PlTables<S>& tables() { return copies_[back_]; }

private:
    PlTableSync& sync_;
    std::lock_guard<std::mutex> lock_;
    PlTables<S>* copies_;
    int back_;
};

template <typename S>
PlTableWriter<S>::PlTableWriter(PlTableSync& sync, PlTables<S>* copies)
    : sync_(sync), lock_(sync.writeLock), copies_(copies), back_(1 - sync.live.load())
{
    while (sync_.readers[back_].load() != 0)
        std::this_thread::yield();
    std::memcpy(&copies_[back_], &copies_[1 - back_], sizeof(PlTables<S>));
}

}  // namespace halvec
