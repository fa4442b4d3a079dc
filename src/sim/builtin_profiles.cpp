#include "sim/board_profile.h"

#include "sim/boards/vorkel_a_boards.h"

namespace halvec::sim {

std::vector<BoardProfile> builtinBoardProfiles()
{
    // Each board's profile joins this list with its model (register map, ready word, trailer,
    // framing); a product id without one runs on the generic board.
    return vorkelABoardProfiles();
}

}  // namespace halvec::sim
