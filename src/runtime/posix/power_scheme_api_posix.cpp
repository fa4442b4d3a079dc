#include "runtime/power_scheme_api.h"

namespace halvec {

namespace {

// No power schemes here: policy 1 finds no active scheme and changes nothing.
class NoPowerSchemes final : public PowerSchemeApi {
public:
    bool getActiveScheme(GUID&) override { return false; }
    void setActiveScheme(const GUID&) override {}
    bool readValue(bool, const GUID&, const GUID&, const GUID&, DWORD&) override { return false; }
    void writeValueIndex(bool, const GUID&, const GUID&, const GUID&, DWORD) override {}
};

}  // namespace

PowerSchemeApi* loadPowerSchemeApi()
{
    static NoPowerSchemes api;
    return &api;
}

}  // namespace halvec
