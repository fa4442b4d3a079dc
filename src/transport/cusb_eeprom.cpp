// CUsb's non-volatile data: the factory block (defect map), the user EEPROM and its name block.

#include <algorithm>
#include <cstring>

#include "runtime/log.h"
#include "transport/cusb.h"
#include "transport/transport_log.h"

namespace halvec {

namespace {

// The factory block is read in requests of at most this many bytes.
constexpr std::uint32_t kFactoryChunk = 4096;
// The calibration stamp that follows the defect tables.
constexpr std::uint32_t kFactoryStampBytes = 32;
constexpr std::uint8_t kFactoryReadRequest = 0x20;
constexpr char kNameMarker[] = "$NAMEV1$";
constexpr std::uint32_t kNameMarkerLength = sizeof kNameMarker - 1;
// Name bytes that fit the block with the marker and the terminator.
constexpr std::uint32_t kNameMaxLength = kNameBlockSize - kNameMarkerLength - 1;
// A control request's data stage is counted with 16 bits.
constexpr std::uint32_t kMaxDataStage = 0xFFFF;

// One factory-block request at a 32-bit offset; the byte count or 0 on failure.
std::uint32_t readFactory(CUsb& usb, std::uint32_t offset, void* buffer, std::uint32_t size, HRESULT* hr)
{
    std::uint32_t count = 0;
    const VenReqHeader header{kVenReqIn, kFactoryReadRequest, static_cast<std::uint16_t>(offset & 0xFFFF),
                              static_cast<std::uint16_t>(offset >> 16)};
    *hr = usb.VenReq(header, buffer, size, &count, true);
    return SUCCEEDED(*hr) ? count : 0;
}

// The user EEPROM takes 16-bit addresses and data stages: a request that would wrap past the end
// (onto the name block) or cut its length is refused, never sent cut.
bool eepromRangeValid(std::uint32_t address, std::uint32_t length)
{
    return address < kEepromSpace && length <= kMaxDataStage && address + length <= kEepromSpace;
}

}  // namespace

std::uint32_t CUsb::ReadDefect(void* buffer)
{
    if (!buffer)
        return 0;
    std::uint8_t lengthBytes[4] = {};
    HRESULT hr = S_OK;
    const std::uint32_t got = readFactory(*this, 0, lengthBytes, sizeof lengthBytes, &hr);
    if (FAILED(hr))
        return 0;
    if (tlog::debug())
        log_print("%s: addr = %u, size = %u, return = %u", "bEEPROMRead", 0u, 4u, got);
    if (got != sizeof lengthBytes)
        return 0;
    const std::uint32_t blockLength = static_cast<std::uint32_t>(lengthBytes[0]) | (lengthBytes[1] << 8) |
                                      (lengthBytes[2] << 16) | (static_cast<std::uint32_t>(lengthBytes[3]) << 24);
    if (tlog::debug())
        log_print("%s: %u", "ReadDefect", blockLength);
    if (blockLength == 0 || blockLength > kDefectBlockMax)
        return 0;
    const std::uint32_t total = std::min(blockLength + kFactoryStampBytes, kDefectBlockMax);
    if (tlog::debug())
        log_print("%s: %u", "ReadDefect", total);
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t at = 0; at < total; at += kFactoryChunk) {
        const std::uint32_t size = std::min(total - at, kFactoryChunk);
        std::uint32_t count = readFactory(*this, at, out + at, size, &hr);
        if (count > size)
            count = 0;
        else if (tlog::debug() && SUCCEEDED(hr))
            log_print("%s: addr = %u, size = %u, return = %u", "bEEPROMRead", at, size, count);
        if (count != size)
            return 0;
    }
    return total;
}

std::int32_t CUsb::ReadEEPROM(std::uint32_t address, void* buffer, std::uint32_t length)
{
    if (!buffer && length != 0)
        return E_POINTER;
    if (!eepromRangeValid(address, length))
        return E_INVALIDARG;
    std::uint32_t count = 0;
    const HRESULT hr = VenReq(VenReqHeader{kVenReqIn, GetEepromReadReq(), static_cast<std::uint16_t>(address), 0},
                              buffer, length, &count, false);
    return FAILED(hr) ? hr : static_cast<std::int32_t>(count);
}

std::int32_t CUsb::WriteEEPROM(std::uint32_t address, const void* data, std::uint32_t length)
{
    if (!data && length != 0)
        return E_POINTER;
    if (!eepromRangeValid(address, length))
        return E_INVALIDARG;
    std::uint32_t count = 0;
    // The data stage of an OUT request is only read.
    const HRESULT hr = VenReq(VenReqHeader{kVenReqOut, GetEepromWriteReq(), static_cast<std::uint16_t>(address), 0},
                              const_cast<void*>(data), length, &count, false);
    return FAILED(hr) ? hr : static_cast<std::int32_t>(count);
}

std::int32_t CUsb::SetName(const char* name)
{
    if (!name)
        return E_POINTER;
    // A name that does not fit its block is refused rather than cut.
    const std::size_t length = ::strnlen(name, kNameMaxLength + 1);
    if (length > kNameMaxLength)
        return E_INVALIDARG;
    std::uint8_t block[kNameBlockSize] = {};
    std::memcpy(block, kNameMarker, kNameMarkerLength);
    std::memcpy(block + kNameMarkerLength, name, length);
    return WriteEEPROM(0, block, kNameBlockSize);
}

HRESULT CUsb::GetName(char* name)
{
    if (!name)
        return E_POINTER;
    std::uint8_t block[kNameBlockSize] = {};
    const std::int32_t got = ReadEEPROM(0, block, kNameBlockSize);
    if (got != static_cast<std::int32_t>(kNameBlockSize))
        return E_NOTIMPL;
    if (std::memcmp(block, kNameMarker, kNameMarkerLength) != 0)
        return E_UNEXPECTED;
    if (block[kNameMarkerLength] == 0)
        return S_FALSE;
    // The output is always a terminated text: at most kNameOutSize - 1 name bytes.
    std::memcpy(name, block + kNameMarkerLength, kNameOutSize - 1);
    name[kNameOutSize - 1] = 0;
    return S_OK;
}

}  // namespace halvec
