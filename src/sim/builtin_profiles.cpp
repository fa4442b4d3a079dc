#include "sim/board_profile.h"

#include "sim/boards/dranix_boards.h"
#include "sim/boards/guide_adapter_board.h"
#include "sim/boards/vorkel_a_boards.h"
#include "sim/boards/vorkel_b_boards.h"
#include "sim/boards/vorkel_c_boards.h"
#include "sim/boards/vorkel_d_boards.h"

namespace halvec::sim {

std::vector<BoardProfile> builtinBoardProfiles()
{
    // Each board's profile joins this list with its model (register map, ready word, trailer,
    // framing); a product id without one runs on the generic board.
    std::vector<BoardProfile> all = vorkelABoardProfiles();
    for (auto* family : {&vorkelBBoardProfiles, &vorkelCBoardProfiles, &vorkelDBoardProfiles, &dranixBoardProfiles})
        for (BoardProfile& p : family())
            all.push_back(std::move(p));
    all.push_back(guideAdapterProfile());
    return all;
}

}  // namespace halvec::sim
