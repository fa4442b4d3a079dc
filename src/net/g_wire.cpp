/*
 * Turns command requests and answers into datagram bytes and back. Both encoders start with the
 * same 8 bytes from begin and append their own fields and then the data; both decoders let
 * isRecord check the bytes before they read a field. The data has no length field: it is whatever
 * follows the fixed header.
 */
#include "net/g_wire.h"

namespace halvec {
namespace {

// Writes the low byte first whatever the host's byte order: 0x11223344 goes out as 44 33 22 11.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

std::uint32_t get32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, since a promoted signed int could not hold a top byte
    // of 0x80 or more shifted by 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::vector<std::uint8_t> begin(std::uint8_t type, std::uint8_t flags, std::uint32_t sequence)
{
    std::vector<std::uint8_t> out{'X', 'W', flags, type};
    put32(out, sequence);
    return out;
}

bool isRecord(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t type, std::uint32_t header)
{
    // length >= header has to come before the subtraction, which is unsigned and would wrap for a
    // short datagram. It also guarantees that the four bytes tested afterwards exist.
    return bytes != nullptr && length >= header && length - header <= GWire::kDataMax && bytes[0] == 'X' &&
           bytes[1] == 'W' && bytes[2] <= 1 && bytes[3] == type;
}

}  // namespace

std::vector<std::uint8_t> GWire::encodeRequest() const
{
    // 8 bytes from begin, 4 for the id and 16 for the parameters make up the 28 of kRequestHeader;
    // decodeRequest relies on these offsets.
    std::vector<std::uint8_t> out = begin(kRequest, waits ? 1 : 0, sequence);
    put32(out, id);
    for (std::uint32_t p : params) {
        put32(out, p);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> GWire::encodeAnswer() const
{
    std::vector<std::uint8_t> out = begin(kAnswer, 0, sequence);
    put32(out, static_cast<std::uint32_t>(outcome));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool GWire::decodeRequest(const std::uint8_t* bytes, std::uint32_t length, GWire* out)
{
    // A refused datagram leaves out as it was.
    if (!isRecord(bytes, length, kRequest, kRequestHeader)) {
        return false;
    }
    out->waits = bytes[2] == 1;
    out->sequence = get32(bytes + 4);
    out->id = get32(bytes + 8);
    for (int i = 0; i < 4; ++i) {
        out->params[i] = get32(bytes + 12 + 4 * i);
    }
    out->data.assign(bytes + kRequestHeader, bytes + length);
    return true;
}

bool GWire::decodeAnswer(const std::uint8_t* bytes, std::uint32_t length, GWire* out)
{
    if (!isRecord(bytes, length, kAnswer, kAnswerHeader)) {
        return false;
    }
    out->sequence = get32(bytes + 4);
    // The cast restores the sign that encodeAnswer dropped, so a failing HRESULT is negative
    // again.
    out->outcome = static_cast<std::int32_t>(get32(bytes + 8));
    out->data.assign(bytes + kAnswerHeader, bytes + length);
    return true;
}

}  // namespace halvec
