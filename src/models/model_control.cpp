#include "models/model_control.h"

#include "transport/icam.h"

namespace halvec {

void ModelControl::reapplySpeed(ICam& cam)
{
    cam.SetSpeed(speedLevel());
    cam.SetExpoTime(expoTime());
}

}  // namespace halvec
