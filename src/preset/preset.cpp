/*
 * Keeps a camera's preset list and moves it between memory and the configuration store. The
 * constructor settles the white-balance mode, then the list name, and only then loads, because the
 * store key depends on the mode and PgtParse compares the name. Save takes the opposite path
 * through PgtBuild.
 */
#include "preset/preset.h"

#include <cstring>

#include "runtime/implcfg.h"
#include "preset/pgt_file.h"

namespace halvec {
namespace {

constexpr char16_t kRgbGainSuffix[] = u"@WBRGB";

}  // namespace

Preset::Preset(Implcfg* store) : store_(store)
{
    rgbGain_ = store != nullptr && !store->bTempTint;
    std::size_t n = 0;
    auto append = [&](const char16_t* text) {
        // Stops at 63 characters so that the terminator still fits.
        for (; text && *text && n + 1 < kListNameUnits; ++text)
            listName_[n++] = *text;
    };
    if (store)
        append(store->model);
    if (rgbGain_)
        append(kRgbGainSuffix);
    listName_[n] = u'\0';
    load();
}

void Preset::load()
{
    if (!store_)
        return;
    const std::vector<std::uint8_t> value = store_->get_binary(storeKey());
    std::vector<PresetRecord> loaded;
    if (PgtParse(value.data(), value.size(), listName(), loaded) != kPresetOk)
        return;
    for (PresetRecord& r : loaded)
        r.clearVignetting();
    records_ = std::move(loaded);
}

int Preset::Save()
{
    if (!store_)
        return kPresetGeneric;
    if (records_.empty()) {
        // On the next load this empty value is shorter than the smallest image, so PgtParse
        // rejects it and the list stays empty.
        store_->put_binary(storeKey(), nullptr, 0);
        return kPresetOk;
    }
    const std::vector<std::uint8_t> image = PgtBuild(records_, listName());
    if (image.empty())
        return kPresetGeneric;
    store_->put_binary(storeKey(), image.data(), image.size());
    return kPresetOk;
}

void Preset::GetRecord(std::size_t index, PresetRecord* out) const
{
    if (!out)
        return;
    if (index < records_.size())
        *out = records_[index];
    else
        std::memset(out, 0, sizeof *out);
}

}  // namespace halvec
