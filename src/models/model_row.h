#pragma once
// One row of the built-in model catalogue: everything that distinguishes a model class. Each row
// becomes two table entries, the USB3 one and its "(USB2.0)" twin, so the twin is derived here
// and never typed.

#include <cstdint>

#include "camera_face/model_table_face.h"

namespace halvec {

struct ModelRow {
    const char16_t* name;      // USB3 display name
    const char16_t* nameUsb2;  // the same with "(USB2.0)"
    const char* key;           // model key: C<key> is the model class
    std::uint16_t pid;         // USB3 product id; the twin's is one higher
    std::uint64_t flags;       // USB3 entry's ModelFlags
    std::uint32_t maxSpeed;
    std::uint32_t previewCount;
    std::uint32_t stillCount;
    std::uint32_t maxFanSpeed;
    float pixelSize;  // micrometres, square pixels
    std::uint32_t fullWidth;
    std::uint32_t fullHeight;
    std::uint16_t gainMax;
    std::uint32_t heatMax;
    std::uint8_t defaultLowNoise;
    std::uint8_t defaultCG;
    std::uint8_t defaultSpeed;
    std::uint8_t defaultFan;
    const ModelRes* resTable;  // previewCount records, full-size readout first
    ModelFactory factory;      // null while the model's driver is not bound
};

// Frame-buffer size of a model: two bytes per pixel of the widest by the tallest resolution with
// one spare row and a 512-byte margin.
std::int32_t modelFrameBufferSize(const ModelRes* table, std::uint32_t count);

// The two entries of a row. The twin differs in name, product id + 1 and MF_USB20 for MF_USB30.
ModelEntry modelEntryFromRow(const ModelRow& row, bool usb2);

// Registration fix-ups of the capability word: frame memory implies no CPU-usage thread, three
// conversion-gain levels imply conversion gain, sensor kinds 1 and 2 imply MF_SENSOR12.
std::uint64_t fixUpModelFlags(std::uint64_t flags);

}  // namespace halvec
