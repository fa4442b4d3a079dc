#include "sim/board_profile.h"

namespace halvec::sim {

std::vector<BoardProfile> builtinBoardProfiles()
{
    // Each board's profile joins this list with its model (register map, ready word, trailer,
    // framing); until then its product id runs on the generic board.
    return {};
}

}  // namespace halvec::sim
