#pragma once
// The pipeline controller as the camera instance sees it.

#include "pipeline/pl_base.h"
