/*
 * Builds the generic test board and keeps the registry of board profiles added at run time.
 * Lookups go through the added profiles first and the built-in ones second, so an added profile
 * hides a built-in one of the same product id. find falls back to the generic board and so yields
 * a profile for any id; has tells a known id from that fallback. One mutex guards the added list,
 * and find returns copies that later changes cannot touch.
 */
#include "sim/board_profile.h"

#include <algorithm>
#include <mutex>

namespace halvec::sim {

BoardProfile genericTestProfile(std::uint16_t productId)
{
    BoardProfile p;
    p.name = "SimTest";
    p.productId = productId;
    p.revision = 0x0100;
    p.superSpeed = true;
    p.bayer = BayerLayout::RGGB;
    p.sensorBits = 12;
    // Small modes keep frames cheap in tests; the second is the 2x2 binned readout.
    p.resolutions = {{640, 480, 1}, {320, 240, 2}};
    RegisterMap& r = p.regs;
    r.ready = 0xFFFF;
    r.mode = 0x2000;
    r.windowLeft = 0xA000;
    r.windowTop = 0xA100;
    r.windowWidth = 0xA200;
    // The 640-pixel mode is thus written to the width register as 160.
    r.windowWidthUnit = 4;
    r.windowHeight = 0xA400;
    r.depth = 0x0200;
    r.count = 0x0A00;
    r.start = 0xEE00;
    r.exposureHigh = 0x5000;
    r.exposureLow = 0x5100;
    r.lineTime = 0x5200;
    r.gain = 0x5400;
    r.blackLevel = 0x5600;
    r.flushPulse = 0xB200;
    r.temperature = 0x8800;
    r.tecVoltage = 0x4600;
    r.tecOn = 0x4700;
    r.tecTarget = 0x4800;
    r.fan = 0xB100;
    r.heater = 0x2500;
    r.testPattern = 0x1C00;
    p.readyWord = 0x1291;
    p.fixedReads = {{0xFEFF, 0x0400}};
    p.clockTicksPerMicrosecond = 72.0;
    p.defaultLineTime = 1200;  // 16.7 us a line: a full 480-row readout takes 8 ms
    p.defaultExposureUs = 10000;
    // The default form puts the sequence number at byte 48 of the 68-byte trailer and the time
    // stamp at bytes 56 to 63.
    p.trailer = TrailerForm{};
    return p;
}

namespace {

std::mutex& profilesLock()
{
    static std::mutex m;
    return m;
}

std::vector<BoardProfile>& profiles()
{
    // Built on first use, so code that adds a profile during static initialisation finds the list
    // ready.
    static std::vector<BoardProfile> list;
    return list;
}

}  // namespace

void BoardProfiles::add(BoardProfile profile)
{
    std::lock_guard<std::mutex> lock(profilesLock());
    auto& list = profiles();
    // Replacing in place keeps at most one entry per product id.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const BoardProfile& p) { return p.productId == profile.productId; });
    if (it != list.end())
        *it = std::move(profile);
    else
        list.push_back(std::move(profile));
}

BoardProfile BoardProfiles::find(std::uint16_t productId)
{
    std::lock_guard<std::mutex> lock(profilesLock());
    for (const BoardProfile& p : profiles())
        if (p.productId == productId)
            return p;
    // The built-in list is a fresh temporary, so its element can be moved out. It is built with
    // the lock held, so code that builds it must not call back into BoardProfiles: the mutex is
    // not recursive.
    for (BoardProfile& p : builtinBoardProfiles())
        if (p.productId == productId)
            return std::move(p);
    return genericTestProfile(productId);
}

bool BoardProfiles::has(std::uint16_t productId)
{
    std::lock_guard<std::mutex> lock(profilesLock());
    const auto& list = profiles();
    const auto matches = [&](const BoardProfile& p) { return p.productId == productId; };
    if (std::any_of(list.begin(), list.end(), matches))
        return true;
    const auto builtin = builtinBoardProfiles();
    return std::any_of(builtin.begin(), builtin.end(), matches);
}

}  // namespace halvec::sim
