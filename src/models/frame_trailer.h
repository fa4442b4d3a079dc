#pragma once
// The bytes a camera appends to every raw frame on the bulk pipe, and the forms they take on the
// different boards. The host finds the fields by counting back from the end of the transfer.

#include <cstddef>
#include <cstdint>

namespace halvec {

// The 68-byte form (little-endian): sequence number and device time stamp. The time stamp sits
// at a 4-byte boundary only, so the record is packed to 4.
#pragma pack(push, 4)
struct FrameTrailer {
    std::uint8_t unused0[48];
    std::uint32_t sequence;
    std::uint8_t unused1[4];
    std::uint64_t ticks;  // device ticks; TrailerForm::ticksPerMicrosecond of them make 1 us
    std::uint8_t unused2[4];
};
#pragma pack(pop)
static_assert(sizeof(FrameTrailer) == 68);
static_assert(offsetof(FrameTrailer, sequence) == 48);
static_assert(offsetof(FrameTrailer, ticks) == 56);

// Where a board's trailer keeps its fields. 0 offsets mean the field is absent.
struct TrailerRule {
    std::uint32_t length;
    std::uint32_t sequenceFromEnd;
    std::uint32_t ticksFromEnd;
    double ticksPerMicrosecond;
};

// The 68-byte trailer with 180 ticks per microsecond (VorkelA, VorkelC, PelmorFC, VorkelDMV4,
// DranixECV4).
inline constexpr TrailerRule kTrailer68 = {68, 68 - offsetof(FrameTrailer, sequence),
                                           68 - offsetof(FrameTrailer, ticks), 180.0};
static_assert(kTrailer68.sequenceFromEnd == 20 && kTrailer68.ticksFromEnd == 12);
// The same layout with a 100-tick clock (VorkelBM, DranixEC first board).
inline constexpr TrailerRule kTrailer68Tick100 = {68, 20, 12, 100.0};
// The same layout with a 118.8-tick clock (VorkelDM).
inline constexpr TrailerRule kTrailer68Tick118 = {68, 20, 12, 118.8};
// Short trailers whose contents the host does not read.
inline constexpr TrailerRule kTrailer20 = {20, 0, 0, 1.0};
inline constexpr TrailerRule kTrailer68Unread = {68, 0, 0, 1.0};
inline constexpr TrailerRule kTrailer12 = {12, 0, 0, 1.0};
inline constexpr TrailerRule kTrailer4 = {4, 0, 0, 1.0};

// The sequence number and the time stamp (us) of a whole transfer of `length` bytes; fields the
// rule lacks are left as they are.
inline void parseFrameTrailer(const std::uint8_t* transfer, std::uint32_t length, const TrailerRule& rule,
                              std::uint32_t* sequence, std::uint64_t* microseconds)
{
    if (rule.sequenceFromEnd && rule.sequenceFromEnd <= length) {
        const std::uint8_t* p = transfer + length - rule.sequenceFromEnd;
        *sequence = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                    std::uint32_t(p[3]) << 24;
    }
    if (rule.ticksFromEnd && rule.ticksFromEnd <= length) {
        const std::uint8_t* p = transfer + length - rule.ticksFromEnd;
        std::uint64_t ticks = 0;
        for (int i = 7; i >= 0; --i)
            ticks = ticks << 8 | p[i];
        *microseconds = static_cast<std::uint64_t>(double(ticks) / rule.ticksPerMicrosecond);
    }
}

}  // namespace halvec
