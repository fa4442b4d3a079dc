#pragma once
// The model table as the camera instance and the enumeration read it: the full model record
// (the public ModelInfo followed by the private part) and the table of 1024 entries with their
// factories. This is the face of the model drivers' table; the model drivers fill it at load and
// will own its definition.

#include <array>
#include <cstdint>

#include "transport/model_info.h"

namespace halvec {

class Implcfg;
class BaseImpl;

// One record of a resolution table.
struct ModelRes {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t frameRate;  // nominal frames per second; 0 = none given
    std::uint32_t ratioNum;
    std::uint32_t ratioDen;
};

// The public part followed by the private part, read through the same ModelInfo pointer.
struct ModelEntryInfo : ModelInfo {
    std::uint16_t pids[3] = {};
    const char* key = nullptr;
    const ModelRes* resTable = nullptr;
    const ModelRes* sensorResTable = nullptr;
    std::uint32_t fullWidth = 0;
    std::uint32_t fullHeight = 0;
    std::uint32_t defaultRes = 0;
    std::uint32_t aeInterval = 3;
    std::uint8_t hasCurve = 0;
    std::uint8_t defaultHighDepth = 0;
    std::uint8_t defaultLowNoise = 0;
    std::uint8_t defaultHighFullwell = 0;
    std::uint8_t defaultDenoise = 0;
    std::uint8_t defaultCG = 0;
    std::uint8_t defaultSpeed = 0;
    std::uint16_t defaultSharpening = 0;
    std::uint8_t defaultFan = 0;
    std::int32_t defaultTecTarget = 0;
    double factoryMatrix[9] = {};
    std::int32_t factoryWBGain[3] = {};
    std::uint16_t gainMin = 100;
    std::uint16_t gainMax = 100;
    std::uint16_t gainDefault = 100;
    std::uint32_t heatMax = 0;
    std::uint16_t lightSourceMax = 0;
};

// The compact copy of the public part that the enumeration exports hand out.
struct ModelInfoExport {
    const char16_t* name;
    std::uint32_t flags;  // the low 32 bits of ModelFlags
    std::uint32_t maxSpeed;
    std::uint32_t previewCount;
    std::uint32_t stillCount;
    ModelResolution res[kModelMaxResolutions];
};

// Builds the camera object of one model: (device id, store, the entry's record). The object owns
// the store from then on; null when it cannot be built (the store is then the caller's).
using ModelFactory = BaseImpl* (*)(const char16_t* id, Implcfg* store, const ModelEntryInfo* info);

struct ModelEntry {
    ModelFactory factory = nullptr;
    ModelEntryInfo info;
    ModelInfoExport exported{};
};

inline constexpr std::size_t kModelTableSize = 1024;
inline constexpr std::uint16_t kCameraVendorId = 0x35F1;

// The table: registered entries occupy the first slots without gaps; an entry is free while its
// display name is null.
class ModelTable {
public:
    // Takes the first free entry; false when the table is full. Called while the DLL loads.
    static bool add(const ModelEntry& entry);
    // Tests: empties the table.
    static void clear();
    static std::size_t count();
    static const ModelEntry* at(std::size_t index);
    // The first entry one of whose product ids equals pid (0 matches nothing).
    static const ModelEntry* findByPid(std::uint16_t pid);
    // The entry whose record info is, or null.
    static const ModelEntry* findByInfo(const ModelInfo* info);
};

}  // namespace halvec
