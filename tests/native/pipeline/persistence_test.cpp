// Pipeline settings through the configuration store.
#include "pipeline/pl_persistence.h"
#include <gtest/gtest.h>
#include "pl_fixture.h"
