#pragma once
// The camera's user EEPROM area as the configuration store sees it. The camera instance
// implements it: its addresses are client addresses (the instance maps a non-negative address a
// to EEPROM address a + 192, past the name block).

#include <cstdint>

#include "os/hresult.h"

namespace halvec {

class IUserEeprom {
public:
    virtual ~IUserEeprom() = default;
    // Both return the number of bytes transferred, or a failure HRESULT.
    virtual HRESULT EepromRead(int addr, void* buf, std::uint32_t len) = 0;
    virtual HRESULT EepromWrite(int addr, const void* buf, std::uint32_t len) = 0;
};

// Bytes of client address space: the EEPROM's 16-bit addresses less the 192-byte name block.
inline constexpr std::uint32_t kUserEepromSize = 0x10000u - 192u;

}  // namespace halvec
