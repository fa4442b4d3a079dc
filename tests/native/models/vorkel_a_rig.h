#pragma once
// A VorkelA model class on its simulated board (the rig of board_rig.h with the VorkelA boards'
// profiles and acceptance rules).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "models/builtin_models.h"
#include "models/c_vorkel_a.h"
#include "models/model_control.h"
#include "os/tick.h"
#include "runtime/implcfg.h"
#include "board_rig.h"
#include "sim/boards/vorkel_a_boards.h"
#include "sim/sim_registry.h"
#include "transport/transport_clock.h"

namespace halvec::test {

template <class Model>
constexpr const char* modelKey()
{
    if constexpr (std::is_same_v<Model, CVorkelAC>)
        return "VorkelAC";
    else if constexpr (std::is_same_v<Model, CVorkelAM>)
        return "VorkelAM";
    else if constexpr (std::is_same_v<Model, CVorkelACV4>)
        return "VorkelACV4";
    else
        return "VorkelAMV4";
}

template <class Model>
BoardSetup vorkelASetup()
{
    constexpr sim::VorkelABoard board = Model::kV4 ? sim::VorkelABoard::V4 : sim::VorkelABoard::First;
    return BoardSetup{modelKey<Model>(),
                      [](std::uint16_t pid, bool usb3) {
                          return sim::vorkelABoardProfile(board, pid, Model::kMono, usb3);
                      },
                      &sim::vorkelABoardAcceptance(board)};
}

template <class Model>
class VorkelARig : public BoardRig<Model> {
public:
    explicit VorkelARig(bool usb2 = false, std::function<void(sim::BoardProfile&)> tune = {})
        : BoardRig<Model>(vorkelASetup<Model>(), usb2, std::move(tune))
    {
    }
};

// Sensor-port value of page p register r with data d as the controller receives it.
inline std::uint16_t sensorValue(std::uint8_t reg, std::uint8_t data)
{
    return static_cast<std::uint16_t>(reg << 8 | data);
}

}  // namespace halvec::test
