/*
 * Reads the settings in force through virtual getters, so a controller's overrides decide what the
 * camera is sent.
 */
#include "models/model_control.h"

#include "transport/icam.h"

namespace halvec {

void ModelControl::reapplySpeed(ICam& cam)
{
    cam.SetSpeed(speedLevel());
    cam.SetExpoTime(expoTime());
}

void ModelControl::resendGain(ICam& cam) { cam.SetExpoGain(expoGain()); }

void ModelControl::resendExposure(ICam& cam) { cam.SetExpoTime(expoTime()); }

}  // namespace halvec
