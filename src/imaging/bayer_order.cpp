/*
 * Answers questions about 2x2 Bayer tiles from one table of colours per order and cell parity.
 * Single lookups, the order seen from a shifted origin, the packed letter code and the channel
 * table all read it, so a changed tile changes them together. Nothing here holds mutable state.
 */
#include "imaging/bayer_order.h"

namespace halvec {

namespace {

// kCell[order][y & 1][x & 1]
constexpr int kCell[4][2][2] = {
    {{kGreen, kRed}, {kBlue, kGreen}},
    {{kRed, kGreen}, {kGreen, kBlue}},
    {{kBlue, kGreen}, {kGreen, kRed}},
    {{kGreen, kBlue}, {kRed, kGreen}},
};

// Orders above 3 read as 3, keeping the table index in range.
int clampOrder(std::uint8_t order) { return order > 3 ? 3 : order; }

}  // namespace

int bayerColorAt(std::uint8_t order, int x, int y) { return kCell[clampOrder(order)][y & 1][x & 1]; }

std::uint8_t BayerOrderAtOffset(std::uint8_t order, int x, int y)
{
    // An even shift returns the argument unclamped: 7 stays 7.
    if ((x & 1) == 0 && (y & 1) == 0)
        return order;
    // The order whose tile equals the old tile read from (x, y) onwards.
    const int o = clampOrder(order);
    // Order 0 (G R over B G) read from x = 1, y = 0 gives R G over G B, which matches order 1.
    for (std::uint8_t candidate = 0; candidate < 4; ++candidate) {
        bool same = true;
        for (int cy = 0; cy < 2 && same; ++cy)
            for (int cx = 0; cx < 2 && same; ++cx)
                same = kCell[candidate][cy][cx] == kCell[o][(cy + y) & 1][(cx + x) & 1];
        if (same)
            return candidate;
    }
    return order;  // unreachable: shifting a Bayer tile always gives a Bayer tile
}

std::uint32_t bayerFourCC(std::uint8_t order)
{
    const int o = order > 2 ? 3 : order;
    // Indexed by colour constant, so red, green and blue must be 0, 1 and 2.
    static constexpr char kLetter[3] = {'R', 'G', 'B'};
    std::uint32_t v = 0;
    const int cells[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // (x, y)
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(kLetter[kCell[o][cells[i][1]][cells[i][0]]]))
             << (8 * i);
    return v;
}

void fillCfaChannel(bool colorBGR, std::uint8_t table[16])
{
    for (int order = 0; order < 4; ++order)
        for (int x = 0; x < 2; ++x)
            for (int y = 0; y < 2; ++y) {
                const int color = kCell[order][y][x];
                int ch = 1;
                if (color == kRed)
                    ch = colorBGR ? 2 : 0;
                else if (color == kBlue)
                    ch = colorBGR ? 0 : 2;
                // With RGB output, order 1's blue cell at x = 1, y = 1 stores 2 in entry 7.
                table[order * 4 + x * 2 + y] = static_cast<std::uint8_t>(ch);
            }
}

}  // namespace halvec
