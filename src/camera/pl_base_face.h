#pragma once
// The pipeline controller as the camera instance sees it.

#include "controller/pl_base.h"
