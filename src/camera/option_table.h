#pragma once
// The option codes of put_Option and get_Option: one row per code with its name, its capability
// gate and its two handlers, and the dispatch that runs them in the order every caller relies on
// (filter wheel, gate, pointer, handler).

#include <cstdint>

#include "os/hresult.h"

namespace halvec {

class BaseImpl;

// Option codes used by name outside the table.
namespace opt {
inline constexpr std::uint32_t kBitDepth = 6;
inline constexpr std::uint32_t kPixelFormat = 26;
inline constexpr std::uint32_t kFfc = 27;
inline constexpr std::uint32_t kDfc = 29;
inline constexpr std::uint32_t kSlot = 72;
inline constexpr std::uint32_t kPosition = 73;
// The families: high byte, step or event type in the low 24 bits.
inline constexpr std::uint32_t kSequencerExpoTime = 0x1000000;
inline constexpr std::uint32_t kSequencerExpoGain = 0x2000000;
inline constexpr std::uint32_t kEventHardware = 0x4000000;
inline constexpr std::uint32_t kFamilyMask = 0xFF000000;
inline constexpr std::uint32_t kBlackLevelAlt = 0x80000015;
}  // namespace opt

struct OptionRow {
    using Gate = bool (*)(BaseImpl& c);
    using Put = HRESULT (*)(BaseImpl& c, std::uint32_t code, int value);
    using Get = HRESULT (*)(BaseImpl& c, std::uint32_t code, int* value);

    std::uint32_t code;
    const char* name;
    Gate gate = nullptr;        // null: every model
    bool putGated = false;      // put tests the gate before its handler (else the handler tests it)
    bool putLogged = false;     // put writes the common "NAME = value" line first
    Put put = nullptr;          // null: put answers putAbsent
    Get get = nullptr;          // null: get answers E_INVALIDARG
    HRESULT putAbsent;          // E_NOTIMPL for read-only codes, E_INVALIDARG for a few
    bool getTakesNull = false;  // get runs its handler before the null-pointer test
};

class OptionTable {
public:
    static HRESULT put(BaseImpl& c, std::uint32_t code, int value);
    static HRESULT get(BaseImpl& c, std::uint32_t code, int* value);
    // The row of a code (family codes by their high byte), or null when it is not recognised.
    static const OptionRow* find(std::uint32_t code);

private:
    static const OptionRow* rows(std::size_t& count);
    static HRESULT putFilterWheel(BaseImpl& c, std::uint32_t code, int value);
    static HRESULT getFilterWheel(BaseImpl& c, std::uint32_t code, int* value);
};

}  // namespace halvec
