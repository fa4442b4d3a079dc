/*
 * Checks a device's request log against a board's acceptance rule. decodeBoardWrites flattens
 * single, pair and triple requests into one list of register writes in log order. boardRejections
 * first goes over the raw requests for reads, request kinds, lengths and triple targets, then over
 * the decoded writes for addresses and values. Its lines are therefore grouped by pass, not in log
 * order; the number after # is the request's index in the log.
 */
#include "sim/boards/board_acceptance.h"

#include <cstdio>

namespace halvec::sim {
namespace {

constexpr std::uint16_t kPortFirst = 0x1000;
constexpr std::uint16_t kPortLast = 0x10FF;
constexpr std::uint16_t kTripleController = 0x02BA;
constexpr std::uint16_t kTriplePause = 0xFFFF;

// Low byte first: 0x34, 0x12 gives 0x1234.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::string describe(const char* what, std::size_t index, std::uint16_t address, std::uint16_t value)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s #%zu: 0x%04x = 0x%04x", what, index, address, value);
    return line;
}

}  // namespace

std::vector<BoardWrite> decodeBoardWrites(const BoardAcceptance& board, const std::vector<RequestRecord>& log)
{
    std::vector<BoardWrite> out;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const RequestRecord& q = log[i];
        if (q.request == 0x0B || q.request == 0x26) {
            out.push_back({q.request, q.request == 0x26, q.address, q.data, i});
        } else if (q.request == 0xDA && !q.in) {
            // Each pair is address then value. An incomplete pair at the end is skipped: 10 bytes
            // give two pairs, and boardRejections reports the length.
            for (std::size_t at = 0; at + 4 <= q.payload.size(); at += 4)
                out.push_back({0xDA, board.pairsAddressSensor, le16(&q.payload[at]), le16(&q.payload[at + 2]), i});
        } else if (q.request == 0x22 && !q.in) {
            // Each triple is target, address, value, two bytes apiece.
            for (std::size_t at = 0; at + 6 <= q.payload.size(); at += 6) {
                const std::uint16_t target = le16(&q.payload[at]);
                // A pause entry writes no register.
                if (target == kTriplePause)
                    continue;
                // Any target but the controller's is decoded as a sensor write; whether the board
                // knows that target is checked in boardRejections.
                out.push_back(
                    {0x22, target != kTripleController, le16(&q.payload[at + 2]), le16(&q.payload[at + 4]), i});
            }
        }
    }
    return out;
}

std::vector<std::string> boardRejections(const BoardAcceptance& board, const std::vector<RequestRecord>& log)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const RequestRecord& q = log[i];
        if (q.request == 0x0A && !board.readable.count(q.address))
            out.push_back(describe("read", i, q.address, 0));
        if (q.request == 0x26 && !board.sensorRequests)
            out.push_back(describe("sensor request", i, q.address, q.data));
        // For a bad length or an unsupported request the value column of the line holds the
        // payload size in bytes.
        if (q.request == 0xDA && (!board.pairRequests || q.payload.size() % 4 != 0))
            out.push_back(describe("pair request", i, 0, static_cast<std::uint16_t>(q.payload.size())));
        if (q.request == 0x22) {
            if (!board.tripleRequests || q.payload.size() % 6 != 0 || q.payload.size() > board.maxTripleBytes)
                out.push_back(describe("triple request", i, 0, static_cast<std::uint16_t>(q.payload.size())));
            for (std::size_t at = 0; at + 6 <= q.payload.size(); at += 6) {
                const std::uint16_t target = le16(&q.payload[at]);
                // A pause must carry 0xFFFF in its address word as well. The last test requires a
                // nonzero sensor target, so that target 0 is not accepted on a board that has
                // none.
                const bool known = target == kTripleController ||
                                   (target == kTriplePause && le16(&q.payload[at + 2]) == kTriplePause) ||
                                   (board.tripleSensorTarget && target == board.tripleSensorTarget);
                if (!known)
                    out.push_back(describe("triple target", i, target, 0));
            }
        }
    }
    for (const BoardWrite& w : decodeBoardWrites(board, log)) {
        if (w.sensor) {
            // A board without a sensorRegister check rejects all sensor writes, and testing it
            // first avoids calling an empty function, which would throw. Sensor registers take one
            // byte, so values above 0xFF are rejected.
            if (!board.sensorRegister || !board.sensorRegister(w.address) || w.value > 0xFF ||
                (board.sensorValueOk && !board.sensorValueOk(w.address, w.value)))
                out.push_back(describe("sensor write", w.requestIndex, w.address, w.value));
            continue;
        }
        // Address 0x100C is page 0x0C of the port. The range tests must come first: 0x110C would
        // otherwise be cut to the same page by the cast.
        const bool port = w.address >= kPortFirst && w.address <= kPortLast &&
                          board.portPages.count(static_cast<std::uint8_t>(w.address - kPortFirst));
        if (!port && !board.writable.count(w.address)) {
            out.push_back(describe("write", w.requestIndex, w.address, w.value));
            continue;
        }
        // A register without an entry in values takes any value unless valueOk objects. A write
        // that fails both checks still gives one line.
        const auto it = board.values.find(w.address);
        if ((it != board.values.end() && !it->second.count(w.value)) ||
            (board.valueOk && !board.valueOk(w.address, w.value)))
            out.push_back(describe("value", w.requestIndex, w.address, w.value));
    }
    return out;
}

}  // namespace halvec::sim
