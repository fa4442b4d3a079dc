/*
 * Holds the fixed register sequences for both boards as constant arrays and hands them out as
 * spans, so nothing is copied and the views stay valid for the whole program. Each list is a
 * script: its order, its pauses and its repeated writes to one register are part of the sequence.
 * The element type decides how a list is sent: CVorkelDMV4 passes the triples to its bulk request
 * and the pairs to WriteRegList. It starts from sensorInit() and takes the v4 lists in Trigger.
 */
#include "models/c_vorkel_d_tables.h"

namespace halvec {
namespace {

constexpr std::uint16_t P = kRegPause;
constexpr std::uint16_t C = kTripleController;
// A pause is P in the address of a pair, but W in both target and address of a triple, so an entry
// can't move between the two kinds of list unchanged.
constexpr std::uint16_t W = kTriplePause;

// For example {0x1003, 0x1211} writes 0x11 to register 0x12 of page 3.
constexpr RegPair kInit[] = {
    {P, 0x0064},      {0x1000, 0x0003}, {P, 0x000A},      {0x1000, 0x5837}, {0x1000, 0x5A2B}, {0x1003, 0x1211},
    {0x1003, 0x5500}, {0x1003, 0x8100}, {0x1005, 0x2E02}, {0x1005, 0x300B}, {0x1005, 0x310B}, {0x1005, 0x320B},
    {0x1005, 0x330B}, {0x1005, 0x340B}, {0x1005, 0x350B}, {0x1005, 0x3F1D}, {0x1005, 0x411D}, {0x1005, 0x4500},
    {0x1005, 0x4902}, {0x1005, 0x4B00}, {0x1005, 0x5502}, {0x1005, 0x6305}, {0x1005, 0xA400}, {0x1005, 0xA507},
    {0x1005, 0xAA00}, {0x1005, 0xD116}, {0x1005, 0xD215}, {0x1005, 0xD314}, {0x1006, 0x5C01}, {0x1006, 0x5E01},
};
// Must match the pause, reset and pause that open kInit: 30 entries less 3 leave 27, starting at
// {0x1000, 0x5837}. CVorkelDMV4 turns each remaining pair into a controller write, so a P entry
// added after these three would be sent there as a register write and not wait.
constexpr std::size_t kPowerUpEntries = 3;
constexpr RegPair kStartTail[] = {{0x1000, 0x0002}, {P, 0x000A}, {0x1000, 0x0000}, {P, 0x001E}, {0x1000, 0x0111}};
// The 0x1000 values of the three modes equal those in CVorkelDMV4::ApplyResolutionMode; only the
// board's mode number differs, 1, 2, 3 here against 3, 1, 2 there.
constexpr RegPair kMode1[] = {{0x1000, 0x0300}, {0x1000, 0x0454}, {0x1000, 0x0541},
                              {0x1000, 0x0600}, {0x1000, 0x0700}, {0x2000, 0x0001}};
constexpr RegPair kMode2[] = {{0x1000, 0x0322}, {0x1000, 0x0419}, {0x1000, 0x0511},
                              {0x1000, 0x0650}, {0x1000, 0x0700}, {0x2000, 0x0002}};
constexpr RegPair kMode3[] = {{0x1000, 0x0333}, {0x1000, 0x042E}, {0x1000, 0x0518},
                              {0x1000, 0x0610}, {0x1000, 0x0700}, {0x2000, 0x0003}};

constexpr RegPair kTrigStop[] = {{0xB600, 0}, {0x1000, 0x0800}, {0x1000, 0x0000}, {0x0A00, 0}, {P, 1}};
constexpr RegPair kTrigToggle[] = {{P, 1}, {0xE800, 0}, {P, 1}, {0xE800, 1}, {P, 1}};
constexpr RegPair kLongOn1[] = {{0x1000, 0x0800}, {0xE600, 0}, {0x0A00, 0}, {0x0A00, 1},
                                {P, 10},          {0x0A00, 0}, {P, 1},      {0xE600, 1}};
constexpr RegPair kLongOn2[] = {{P, 1}, {0x1000, 0x0801}, {0xB600, 1}, {0xE800, 0},      {P, 1},     {0xE800, 1},
                                {P, 1}, {0x0A00, 1},      {P, 10},     {0x1000, 0x0010}, {0xB600, 1}};
constexpr RegPair kLongOff[] = {{0xB600, 0}, {0x1000, 0x0800}, {0x1000, 0x0000}};

constexpr HwBulkTriple kV4TrigStop[] = {
    {C, 0x1F03, 0}, {C, 0x1000, 0x0800}, {C, 0x1000, 0x0000}, {C, 0x0100, 0}, {W, W, 1}};
// The last entry names register 0xFFFF where the stop list pauses; the board ignores the write.
constexpr HwBulkTriple kV4TrigRun[] = {
    {C, 0x1F03, 0}, {C, 0x1000, 0x0800}, {C, 0x1000, 0x0000}, {C, 0x0100, 0}, {C, 0xFFFF, 1}};
// Mirrors kTrigToggle with opposite levels: 0xB200 goes to 1 and back to 0, where 0xE800 goes to 0
// and back to 1.
constexpr RegPair kV4Toggle[] = {{P, 1}, {0xB200, 1}, {P, 1}, {0xB200, 0}, {P, 1}};
constexpr HwBulkTriple kV4LongOn1[] = {{C, 0x1000, 0x0800}, {C, 0x1F09, 0}, {C, 0x0100, 0}, {C, 0x0100, 1},
                                       {W, W, 10},          {C, 0x0100, 0}, {W, W, 1},      {C, 0x1F09, 1}};
// Separate from kV4LongOn1 because Trigger flushes the FIFO between the two. Step for step it
// follows kLongOn2, with 0x1F03 for 0xB600, 0x0100 for 0x0A00 and 0xB200 for 0xE800.
constexpr HwBulkTriple kV4LongOn2[] = {{W, W, 1},  {C, 0x1000, 0x0801}, {C, 0x1F03, 1}, {C, 0xB200, 1},
                                       {W, W, 1},  {C, 0xB200, 0},      {W, W, 1},      {C, 0x0100, 1},
                                       {W, W, 10}, {C, 0x1000, 0x0010}, {C, 0x1F03, 1}};
// Takes back what kV4LongOn2 leaves set: 0x1F03 and the sensor's registers 0x08 and 0x00 return to
// 0.
constexpr RegPair kV4LongOff[] = {{0x1F03, 0}, {0x1000, 0x0800}, {0x1000, 0x0000}};

}  // namespace

std::span<const RegPair> VorkelDTables::init() { return kInit; }
std::span<const RegPair> VorkelDTables::sensorInit()
{
    return std::span<const RegPair>(kInit).subspan(kPowerUpEntries);
}
std::span<const RegPair> VorkelDTables::startTail() { return kStartTail; }

std::span<const RegPair> VorkelDTables::mode(std::uint32_t resolution)
{
    switch (resolution) {
    case 1:
        return kMode1;
    case 2:
        return kMode2;
    case 3:
        return kMode3;
    default:
        return {};
    }
}

std::span<const RegPair> VorkelDTables::trigStop() { return kTrigStop; }
std::span<const RegPair> VorkelDTables::trigToggle() { return kTrigToggle; }
std::span<const RegPair> VorkelDTables::longOn1() { return kLongOn1; }
std::span<const RegPair> VorkelDTables::longOn2() { return kLongOn2; }
std::span<const RegPair> VorkelDTables::longOff() { return kLongOff; }
std::span<const HwBulkTriple> VorkelDTables::v4TrigStop() { return kV4TrigStop; }
std::span<const HwBulkTriple> VorkelDTables::v4TrigRun() { return kV4TrigRun; }
std::span<const RegPair> VorkelDTables::v4Toggle() { return kV4Toggle; }
std::span<const HwBulkTriple> VorkelDTables::v4LongOn1() { return kV4LongOn1; }
std::span<const HwBulkTriple> VorkelDTables::v4LongOn2() { return kV4LongOn2; }
std::span<const RegPair> VorkelDTables::v4LongOff() { return kV4LongOff; }

}  // namespace halvec
