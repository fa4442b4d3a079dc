/*
 * Builds a preset's list name from its store's model, with a suffix when bTempTint is off, and
 * hands out records by index.
 */
#include "ui/preset.h"

#include <cstring>

#include "runtime/implcfg.h"

namespace halvec {
namespace {

constexpr char16_t kRgbGainSuffix[] = u"@WBRGB";

}  // namespace

Preset::Preset(Implcfg* store) : store_(store)
{
    rgbGain_ = store != nullptr && !store->bTempTint;
    std::size_t n = 0;
    // Stops one unit early to leave room for the terminator; longer text is cut.
    auto append = [&](const char16_t* text) {
        for (; text && *text && n + 1 < kListNameUnits; ++text)
            listName_[n++] = *text;
    };
    if (store)
        append(store->model);
    if (rgbGain_)
        append(kRgbGainSuffix);
    listName_[n] = u'\0';
}

void Preset::GetRecord(std::size_t index, PresetRecord* out) const
{
    if (!out)
        return;
    // An index past the end gives a zeroed record.
    if (index < records_.size())
        *out = records_[index];
    else
        std::memset(out, 0, sizeof *out);
}

}  // namespace halvec
