#include "sim/sim_transfer.h"

#include "sim/bulk_endpoint.h"

namespace halvec::sim {

SimTransfer::~SimTransfer() { cancel(); }

void SimTransfer::cancel()
{
    if (auto ep = endpoint_.lock())
        ep->cancel(*this);
}

}  // namespace halvec::sim
