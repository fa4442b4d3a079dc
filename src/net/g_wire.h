#pragma once
// The command exchange between the network-camera manager's worker and a camera: one datagram
// each way on the camera's UDP port, little-endian like the stream protocol.
//   request: 'X', 'W', waits, 'C', u32 sequence, u32 command id, 4 x u32 parameters, the request data
//            (waits is 1 when the submitter waits for the answer: reads and slow writes, 0 else)
//   answer:  'X', 'W', 0, 'R', u32 sequence, i32 outcome (an HRESULT), the answer data
// The sequence number pairs an answer with its request, so a late answer to a command the
// worker gave up on is not taken for the next one.

#include <cstdint>
#include <vector>

namespace halvec {

struct GWire {
    static constexpr std::uint8_t kRequest = 'C';
    static constexpr std::uint8_t kAnswer = 'R';
    static constexpr std::uint32_t kRequestHeader = 28;
    static constexpr std::uint32_t kAnswerHeader = 12;
    // Largest data either side puts in one datagram: an EEPROM chunk or a flash block with
    // room to spare, below the IPv4 datagram limit.
    static constexpr std::uint32_t kDataMax = 60000;

    std::uint32_t sequence = 0;
    std::uint32_t id = 0;          // requests
    bool waits = false;            // requests
    std::uint32_t params[4] = {};  // requests
    std::int32_t outcome = 0;      // answers
    std::vector<std::uint8_t> data;

    std::vector<std::uint8_t> encodeRequest() const;
    std::vector<std::uint8_t> encodeAnswer() const;
    // False for anything that is not a whole record of its kind.
    static bool decodeRequest(const std::uint8_t* bytes, std::uint32_t length, GWire* out);
    static bool decodeAnswer(const std::uint8_t* bytes, std::uint32_t length, GWire* out);
};

}  // namespace halvec
