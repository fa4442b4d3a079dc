#pragma once
// Pipeline settings in the camera's configuration store, under fixed key names.

#include "pipeline/pipeline.h"

namespace halvec {

// Fills a new pipeline's settings from the store and applies them. Null is ignored.
template <typename S>
void PlLoadSettings(PipelineT<S>* pl);
// Writes the settings back into the store (the store reaches its backing when dumped).
void PlSaveSettings(PipelineHead* pl);

}  // namespace halvec
