#pragma once
// A camera's named preset list: an ordered, growable array of records and the list's name (the
// model's display name, with "@WBRGB" in RGB-gain white-balance mode). The pipeline controller
// derives from it. The list lives in the configuration store as one binary value holding a
// current .pgt image (empty for an empty list).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "preset/preset_record.h"

namespace halvec {

class Implcfg;

class Preset {
public:
    // 64 UTF-16 units with the terminator.
    static constexpr std::size_t kListNameUnits = 64;

    // Builds the list name and loads the list from the store; a missing, damaged or foreign
    // value leaves the list empty.
    explicit Preset(Implcfg* store);
    virtual ~Preset() = default;

    // Writes the list to the store under its key: 0, or -1 without a store or memory.
    int Save();

    // Copies record `index` into out; an index at or past the end gives a zero-filled record.
    void GetRecord(std::size_t index, PresetRecord* out) const;
    std::size_t count() const { return records_.size(); }
    const char16_t* listName() const { return listName_.data(); }
    // The store key of the list: "pgt" in temperature/tint mode, "pgt@WBRGB" in RGB-gain mode.
    const char* storeKey() const { return rgbGain_ ? "pgt@WBRGB" : "pgt"; }

    std::vector<PresetRecord>& records() { return records_; }
    const std::vector<PresetRecord>& records() const { return records_; }

protected:
    Implcfg* store_ = nullptr;

private:
    void load();

    bool rgbGain_ = false;
    std::array<char16_t, kListNameUnits> listName_{};
    std::vector<PresetRecord> records_;
};

}  // namespace halvec
