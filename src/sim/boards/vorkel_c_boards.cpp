#include "sim/boards/vorkel_c_boards.h"

#include <algorithm>

#include "sim/boards/vorkel_a_boards.h"
#include "sim/register_file.h"

namespace halvec::sim {
namespace {

constexpr std::uint16_t kCFullRows = 3008;

std::uint32_t gainFromCode(std::uint32_t code) { return code >= 4095 ? 15000 : 409500 / (4095 - code); }

// The exposure the sensor integrates: the frame length less the shutter in rows (two rows per
// shutter step where the sensor reads row pairs), at the programmed line time.
std::uint32_t integratedUs(std::uint64_t frame, std::uint64_t shutter, bool twoRow, double lineTime, double clock)
{
    const std::uint64_t used = twoRow ? 2 * shutter : shutter;
    const std::uint64_t rows = frame > used ? frame - used : 1;
    return static_cast<std::uint32_t>(std::min<double>(double(rows) * lineTime / clock, 4.0e9));
}

std::uint32_t exposureOf(const RegisterFile& r, VorkelCBoard board)
{
    const bool v4 = board == VorkelCBoard::CV4;
    const std::uint16_t frameHigh = v4 ? 0x0500 : 0x4000, frameLow = v4 ? 0x0600 : 0x5000;
    const std::uint16_t lineReg = v4 ? 0x0700 : 0x8000;
    if (!r.written(frameLow))
        return 10000;
    const std::uint32_t mode = r.controller(v4 ? 0x0400 : 0x2000);
    const double lineTime = r.written(lineReg) ? r.controller(lineReg) : 1000;
    const std::uint64_t frame = std::uint64_t(r.controller(frameHigh)) << 16 | r.controller(frameLow);
    if (board == VorkelCBoard::Pelmor) {
        const std::uint64_t shutter = std::uint64_t(r.sensorPage(0, 0x06) & 0x7F) << 8 | r.sensorPage(0, 0x05);
        const double clock = r.controller(0xDF00) ? 36.0 : 72.0;
        return integratedUs(frame, shutter, true, lineTime, clock);
    }
    const std::uint64_t shutter = std::uint64_t(r.sensorPage(0, 0x17) & 0x7F) << 8 | r.sensorPage(0, 0x16);
    const bool lowNoise = (r.sensorPage(0, 0x01) & 1) != 0;
    return integratedUs(frame, shutter, mode == 2 || (mode == 0 && !lowNoise), lineTime, 72.0);
}

std::uint32_t gainOf(const RegisterFile& r, VorkelCBoard board)
{
    const std::uint8_t reg = board == VorkelCBoard::Pelmor ? 0x3D : 0x30;
    return gainFromCode(std::uint32_t(r.sensorPage(0, reg + 1) & 0x0F) << 8 | r.sensorPage(0, reg));
}

BoardAcceptance makeAcceptance(VorkelCBoard board)
{
    // The first board's controller registers that these sensors' drivers use.
    const std::set<std::uint16_t> firstWritable = {0xB000, 0x7200, 0x0200, 0x0300, 0x0400, 0x0A00, 0x2000,
                                                   0x2500, 0x2700, 0x4000, 0x4400, 0x4500, 0x4600, 0x4700,
                                                   0x4800, 0x5000, 0x5A00, 0x5C00, 0x5E00, 0x8000, 0x8800,
                                                   0xA000, 0xA200, 0xA400, 0xA600, 0xA800, 0xB100, 0xB200,
                                                   0xB600, 0xBF00, 0xD000, 0xE000, 0xEE00, 0xF000};
    const std::set<std::uint16_t> v4Writable = {0x0100, 0x0200, 0x0400, 0x0500, 0x0600, 0x0700, 0x0800, 0x0900,
                                                0x0A00, 0x0B00, 0x1F02, 0x1F03, 0x1F04, 0x1F05, 0x1F06, 0x1F07,
                                                0x1F08, 0x4000, 0x4200, 0x4300, 0x4400, 0x4500, 0x4600, 0x4800,
                                                0x4900, 0x4A00, 0x4D00, 0x4E00, 0x5A00, 0x5C00, 0x5E00, 0xB200,
                                                0xB600, 0xB800, 0xBA00, 0xBC00, 0xBE00, 0xEE00};
    BoardAcceptance a;
    const bool v4 = board == VorkelCBoard::CV4;
    a.writable = v4 ? v4Writable : firstWritable;
    a.readable = v4 ? std::set<std::uint16_t>{0xFF00, 0xFEFF, 0x4000, 0x4600}
                    : std::set<std::uint16_t>{0xFFFF, 0xFEFF, 0x8800, 0x4600, 0x7200};
    a.pairRequests = !v4;
    a.tripleRequests = v4;
    a.values = {{0x0200, {0, 1}}, {0xB200, {0, 1}}, {0xEE00, {1}}};
    if (board == VorkelCBoard::Pelmor) {
        a.writable.insert({0xDF00, 0x1D00});
        a.writable.erase(0xBF00);
        a.portPages = {0x00, 0x02, 0x04, 0x05, 0x06, 0x07, 0x08};
        a.values.insert({{0x0300, {2}},
                         {0x0400, {1}},
                         {0x2000, {0, 1, 2}},
                         {0xA800, {0x33, 0x2F, 0x21}},
                         {0xDF00, {0, 1}},
                         {0x1D00, {400, 2000}},
                         {0xB600, {0, 1}}});
    } else {
        a.portPages = {0x00, 0x01, 0x02, 0x04, 0x05, 0x06, 0x0A};
        const std::uint16_t readout = v4 ? 0x1F02 : 0x0300, windowY = v4 ? 0x0B00 : 0xA800;
        const std::uint16_t modeReg = v4 ? 0x0400 : 0x2000, memory = v4 ? 0x1F03 : 0xB600;
        a.values.insert({{readout, {1, 2}},
                         {windowY, {17, 19, 11, 13}},
                         {modeReg, {0, 1, 2}},
                         {memory, {0, 1}},
                         {static_cast<std::uint16_t>(v4 ? 0x1F04 : 0xBF00), {0x9E}}});
        if (v4)
            a.values.insert({0x1F08, {2}});
        else
            a.values.insert({0x0400, {2}});
    }
    return a;
}

}  // namespace

BoardProfile vorkelCBoardProfile(VorkelCBoard board, std::uint16_t productId, bool usb3)
{
    const bool v4 = board == VorkelCBoard::CV4;
    BoardProfile p = vorkelABoardProfile(v4 ? VorkelABoard::V4 : VorkelABoard::First, productId, false, usb3);
    if (board == VorkelCBoard::Pelmor) {
        p.name = "PelmorFC first board";
        p.resolutions = {{6064, 4040, 1}, {3024, 2012, 2}, {2016, 1342, 3}};
    } else {
        p.name = v4 ? "VorkelC V4 board" : "VorkelC first board";
        p.resolutions = {{kCFullRows, kCFullRows, 1}, {1488, 1500, 2}, {992, 998, 3}};
    }
    p.sensorBits = 14;
    p.defaultLineTime = 1000;
    p.readoutOverheadLines = board == VorkelCBoard::Pelmor ? 56 : 48;
    p.exposureUs = [board](const RegisterFile& regs) { return exposureOf(regs, board); };
    p.gainPercent = [board](const RegisterFile& regs) { return gainOf(regs, board); };
    return p;
}

std::vector<BoardProfile> vorkelCBoardProfiles()
{
    struct Model {
        std::uint16_t pid;
        VorkelCBoard board;
    };
    // USB3 product ids; each USB2 twin is one higher.
    static constexpr Model kModels[] = {{0x12BB, VorkelCBoard::CFirst},
                                        {0x1426, VorkelCBoard::CV4},
                                        {0x12E4, VorkelCBoard::Pelmor}};
    std::vector<BoardProfile> out;
    for (const Model& m : kModels) {
        out.push_back(vorkelCBoardProfile(m.board, m.pid, true));
        out.push_back(vorkelCBoardProfile(m.board, static_cast<std::uint16_t>(m.pid + 1), false));
    }
    return out;
}

const BoardAcceptance& vorkelCBoardAcceptance(VorkelCBoard board)
{
    static const BoardAcceptance kBoards[3] = {makeAcceptance(VorkelCBoard::CFirst), makeAcceptance(VorkelCBoard::CV4),
                                               makeAcceptance(VorkelCBoard::Pelmor)};
    return kBoards[static_cast<int>(board)];
}

}  // namespace halvec::sim
