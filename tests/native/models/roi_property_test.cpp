// The readout-window rule of every model of the VorkelB, VorkelC and PelmorFC families over many
// rectangles inside each frame, those on the right and bottom edges included: the window is on
// the column and row steps, inside the frame, and its frame fits the model's frame buffer.

#include <random>

#include "board_rig.h"
#include "models/c_pelmor_fc.h"
#include "models/c_vorkel_b.h"
#include "models/c_vorkel_b_v4.h"
#include "models/c_vorkel_c.h"
#include "models/impl_usb.h"
#include "sim/boards/vorkel_b_boards.h"
#include "sim/boards/vorkel_c_boards.h"

namespace halvec::test {
namespace {

struct Steps {
    std::int32_t column, row;  // at resolutions 0 and 1, and at 2 and 3
    std::int32_t binnedColumn;
};

template <class Model>
void windowsStayInsideTheFrame(const BoardSetup& setup, std::int32_t bufferBytes, Steps steps)
{
    SCOPED_TRACE(setup.key);
    const ModelRow* row = BuiltinModels::findRow(setup.key);
    ASSERT_NE(row, nullptr);
    BoardRig<Model> rig(setup);
    std::mt19937 random(1234);
    for (std::uint8_t res = 0; res < row->previewCount; ++res) {
        rig.curRes = res;
        const auto W = static_cast<std::int32_t>(row->resTable[res].width);
        const auto H = static_cast<std::int32_t>(row->resTable[res].height);
        const std::int32_t columnStep = res < 2 ? steps.column : steps.binnedColumn;
        for (int i = 0; i < 400; ++i) {
            // Even rectangles; every fourth one ends on the frame's right and bottom edges.
            std::int32_t x0 = 2 * std::int32_t(random() % (W / 2)), y0 = 2 * std::int32_t(random() % (H / 2));
            std::int32_t x1 = x0 + 2 + 2 * std::int32_t(random() % ((W - x0) / 2));
            std::int32_t y1 = y0 + 2 + 2 * std::int32_t(random() % ((H - y0) / 2));
            if (i % 4 == 0)
                x1 = W - 2 * std::int32_t(random() % 2), y1 = H - 2 * std::int32_t(random() % 2);
            const CamRect in{x0, y0, std::min(x1, W), std::min(y1, H)};
            CamRect out;
            rig.cam->AdjustRoi(&out, &in);
            SCOPED_TRACE(::testing::Message() << "res " << int(res) << " in " << in.left << "," << in.top << ","
                                              << in.right << "," << in.bottom << " out " << out.left << "," << out.top
                                              << "," << out.right << "," << out.bottom);
            ASSERT_GE(out.left, 0);
            ASSERT_GE(out.top, 0);
            ASSERT_LE(out.right, W);
            ASSERT_LE(out.bottom, H);
            ASSERT_LT(out.left, out.right);
            ASSERT_LT(out.top, out.bottom);
            EXPECT_EQ(out.left % columnStep, 0);
            EXPECT_EQ(out.top % steps.row, 0);
            // The front buffer of a resolution holds one spare row and 512 bytes beyond its frame,
            // and never more than the model's frame-buffer size.
            const std::int64_t wideFrame = std::int64_t(out.right - out.left) * (out.bottom - out.top) * 2 + 68;
            ASSERT_LE(wideFrame, std::min<std::int64_t>(bufferBytes, 2 * (std::int64_t(W) * (H + 1) + 512)));
        }
    }
}

TEST(ModelWindows, StayInsideTheFrameAndTheFrameBuffer)
{
    const auto b = [](const char* key, sim::VorkelBBoard board, bool mono) {
        return BoardSetup{key,
                          [=](std::uint16_t pid, bool usb3) {
                              return sim::vorkelBBoardProfile(board, pid, usb3, mono);
                          },
                          &sim::vorkelBBoardAcceptance(board)};
    };
    const auto c = [](const char* key, sim::VorkelCBoard board) {
        return BoardSetup{key, [=](std::uint16_t pid, bool usb3) { return sim::vorkelCBoardProfile(board, pid, usb3); },
                          &sim::vorkelCBoardAcceptance(board)};
    };
    windowsStayInsideTheFrame<CVorkelBC>(b("VorkelBC", sim::VorkelBBoard::BC, false), kSizeVorkelBC, {24, 4, 8});
    windowsStayInsideTheFrame<CVorkelBCV2>(b("VorkelBCV2", sim::VorkelBBoard::BCV2, false), kSizeVorkelBV2, {24, 4, 8});
    windowsStayInsideTheFrame<CVorkelBM>(b("VorkelBM", sim::VorkelBBoard::BM, true), kSizeVorkelBM, {24, 4, 8});
    windowsStayInsideTheFrame<CVorkelBCV4>(b("VorkelBCV4", sim::VorkelBBoard::V4, false), kSizeVorkelBV2, {8, 4, 8});
    windowsStayInsideTheFrame<CVorkelCC>(c("VorkelCC", sim::VorkelCBoard::CFirst), kSizeVorkelC, {16, 12, 16});
    windowsStayInsideTheFrame<CVorkelCCV4>(c("VorkelCCV4", sim::VorkelCBoard::CV4), kSizeVorkelC, {16, 12, 16});
    windowsStayInsideTheFrame<CPelmorFC>(c("PelmorFC", sim::VorkelCBoard::Pelmor), kSizePelmorFC, {16, 4, 16});
}

}  // namespace
}  // namespace halvec::test
