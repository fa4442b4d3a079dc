/*
 * Unpacks a camera's stored defect tables into sorted point lists and trims them to a frame size.
 * load checks the outer header, may take the stamp behind the block, and passes the rest to
 * loadTables; if anything fails, every table ends up empty, so callers never see half a map.
 * prepare then rewrites one row's list for the real frame size, once until the next load or clear.
 * It replaces the list's storage, so a pointer into a row's points must be fetched after it.
 */
#include "controller/defect_map.h"

#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/log.h"

namespace halvec {

namespace {

constexpr std::uint8_t kVersion = '2';
// Four bytes of length, one of version and four of unpacked size. The length counts these nine
// bytes too, so the packed stream has L - 9 bytes.
constexpr std::uint32_t kHeaderBytes = 9;  // length, version, unpacked size
// The packed tables never unpack to more than this many times the bytes read; a larger claim
// is a damaged header, not a map.
constexpr std::uint32_t kMaxUnpackRatio = 16;
constexpr int kBzVerbosity = 0;
// The stored coordinates are high byte x 255 + low byte.
constexpr std::int32_t kCoordMultiplier = 255;

// The top byte is widened to unsigned before the shift: as an int, a byte of 0x80 or more would be
// shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
bool upper(char c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

void DefectMap::clear()
{
    for (Table& t : tables_)
        t = Table{};
}

const std::vector<DefectPoint>* DefectMap::points(std::uint32_t row) const
{
    // Null means the row is out of range or was not loaded. A loaded row without defects gives an
    // empty list instead.
    if (row >= tables_.size() || !tables_[row].loaded)
        return nullptr;
    return &tables_[row].points;
}

bool DefectMap::stampIsValid(const char* s)
{
    // Reads 32 characters: two capitals, twelve date digits, seventeen capitals or digits, and the
    // terminator at index 31.
    if (!upper(s[0]) || !upper(s[1]))
        return false;
    char date[13];
    std::memcpy(date, s + 2, 12);
    date[12] = 0;
    // The digits are checked first because sscanf's %2u would also accept blanks and signs.
    for (int i = 0; i < 12; ++i)
        if (date[i] < '0' || date[i] > '9')
            return false;
    unsigned v[6];
    if (std::sscanf(date, "%2u%02u%02u%02u%02u%02u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    // The day is not compared with the month: "110231235959" passes as year 11, month 2, day 31.
    if (v[0] < 11 || v[0] > 99 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59)
        return false;
    for (int i = 14; i < 31; ++i)
        if (!upper(s[i]) && !(s[i] >= '0' && s[i] <= '9'))
            return false;
    return s[31] == 0;
}

bool DefectMap::load(const std::uint8_t* image, std::uint32_t n, bool readStamp)
{
    log_print("%s: eepromlength = %u", "PlbOnReadDefect", n);
    clear();
    if (!image || n < kHeaderBytes)
        return false;
    const std::uint32_t L = le32(image);
    // The block must lie within the bytes read.
    if (L < kHeaderBytes || L > n || image[4] != kVersion)
        return false;
    // The stamp is taken before the tables are unpacked and stays even when they fail.
    if (readStamp && std::uint64_t(L) + kStampBytes <= n) {
        const char* s = reinterpret_cast<const char*>(image + L);
        stampValid = stampIsValid(s);
        if (stampValid)
            std::memcpy(stamp, s, kStampBytes);
    }
    // The pointer starts at the version byte, so loadTables finds the unpacked size at offset 1
    // and the stream at offset 5.
    if (!loadTables(image + 4, L, n)) {
        clear();
        return false;
    }
    for (Table& t : tables_)
        std::sort(t.points.begin(), t.points.end(),
                  [](const DefectPoint& a, const DefectPoint& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return true;
}

bool DefectMap::loadTables(const std::uint8_t* data, std::uint32_t L, std::uint32_t n)
{
    log_print("%s: length = %u, eepromlength = %u", "PlbOnReadDefectV2", L, n);
    const std::uint32_t U = le32(data + 1);
    // Checked before the buffer is allocated: an image of 131072 bytes may claim at most 2097152.
    if (U == 0 || std::uint64_t(U) > std::uint64_t(kMaxUnpackRatio) * n)
        return false;
    std::vector<std::uint8_t> out(U);
    unsigned produced = U;
    std::vector<char> packed(data + 5, data + 5 + (L - kHeaderBytes));
    if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &produced, packed.data(),
                                   static_cast<unsigned>(packed.size()), 0, kBzVerbosity) != BZ_OK) {
        log_print("%s: decompress failed", "PlbOnReadDefectV2");
        return false;
    }
    if (produced != U) {
        log_print("%s: bad length, %u, %u", "PlbOnReadDefectV2", produced, U);
        return false;
    }
    if (out[0] != kVersion) {
        log_print("%s: bad ver, %c", "PlbOnReadDefectV2", out[0]);
        return false;
    }
    // Every read below is checked against the U bytes unpacked.
    std::size_t pos = 1;
    auto have = [&](std::size_t bytes) { return pos + bytes <= out.size(); };
    if (!have(2))
        return false;
    const std::uint16_t T = le16(&out[pos]);
    pos += 2;
    // The image must hold exactly as many tables as rows were given to the constructor.
    if (T != tables_.size()) {
        log_print("%s: bad number, %hu, %u", "PlbOnReadDefectV2", T, static_cast<unsigned>(tables_.size()));
        return false;
    }
    for (Table& t : tables_) {
        if (!have(4))
            return false;
        const auto N = static_cast<std::int32_t>(le32(&out[pos]));
        pos += 4;
        if (N < 0 || N > kMaxPoints) {
            log_print("%s: bad defect, %d", "PlbOnReadDefectV2", N);
            return false;
        }
        t.points.assign(static_cast<std::size_t>(N), DefectPoint{0, 0, 0});
        t.loaded = true;
        std::int32_t total = 0;
        // Each run holds the shared high bytes of x and y, a count, then all y low bytes followed
        // by all x low bytes.
        while (total < N) {
            if (!have(4))
                return false;
            const std::int32_t xHigh = out[pos], yHigh = out[pos + 1];
            const std::uint16_t count = le16(&out[pos + 2]);
            pos += 4;
            // A run of no points would never reach N.
            if (count == 0 || total + count > N) {
                log_print("%s: bad defect, %hu, %d", "PlbOnReadDefectV2", static_cast<std::uint16_t>(total + count), N);
                return false;
            }
            if (!have(2u * count))
                return false;
            for (std::uint16_t k = 0; k < count; ++k) {
                DefectPoint& p = t.points[static_cast<std::size_t>(total + k)];
                // With high byte 2 and low byte 10, y is 2 x 255 + 10 = 520. Sums above 32767 turn
                // negative in 16 bits, and prepare drops them.
                p.y = static_cast<std::int16_t>(yHigh * kCoordMultiplier + out[pos + k]);
                p.x = static_cast<std::int16_t>(xHigh * kCoordMultiplier + out[pos + count + k]);
            }
            pos += 2u * count;
            total += count;
        }
    }
    log_print("%s: ok", "PlbOnReadDefectV2");
    return true;
}

void DefectMap::prepare(std::uint32_t row, std::int32_t w, std::int32_t h)
{
    if (row >= tables_.size() || tables_[row].prepared)
        return;
    Table& t = tables_[row];
    t.prepared = true;
    std::vector<DefectPoint> kept;
    kept.reserve(t.points.size());
    for (DefectPoint p : t.points) {
        // A point beyond the second-last column or row is dropped: moving it to 0 would "repair"
        // a sound pixel there.
        if (p.x < 0 || p.x > w - 2 || p.y < 0 || p.y > h - 2)
            continue;
        // An interior point has two pixels on every side. At width 100 that is x from 2 to 97; x =
        // 1 and x = 98 are kept but not interior.
        p.interior = (p.x >= 2 && p.x < w - 2 && p.y >= 2 && p.y < h - 2) ? 1 : 0;
        kept.push_back(p);
    }
    t.points = std::move(kept);
}

}  // namespace halvec
