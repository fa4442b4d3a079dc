#include "models/builtin_models.h"

#include <algorithm>
#include <cstring>

#include "models/c_dranix_impl.h"
#include "models/c_pelmor_fc_impl.h"
#include "models/c_vorkel_b_impl.h"
#include "models/c_vorkel_c_impl.h"
#include "models/c_vorkel_d_impl.h"
#include "models/vorkel_a_impl.h"

namespace halvec {
namespace {

// Resolution tables, full-size readout first.
constexpr ModelRes kResVorkelA[] = {
    {.width = 6224, .height = 4168, .frameRate = 14, .ratioNum = 1, .ratioDen = 1},
    {.width = 3104, .height = 2084, .frameRate = 37, .ratioNum = 2, .ratioDen = 1},
    {.width = 2064, .height = 1386, .frameRate = 110, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResVorkelAMV4[] = {
    {.width = 6224, .height = 4168, .frameRate = 14, .ratioNum = 1, .ratioDen = 1},
    {.width = 3104, .height = 2084, .frameRate = 37, .ratioNum = 2, .ratioDen = 1},
    {.width = 2064, .height = 1386, .frameRate = 110, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResVorkelBC[] = {
    {.width = 3704, .height = 2778, .frameRate = 32, .ratioNum = 1, .ratioDen = 1},
    {.width = 4096, .height = 2160, .frameRate = 40, .ratioNum = 1, .ratioDen = 1},
    {.width = 2048, .height = 1080, .frameRate = 60, .ratioNum = 2, .ratioDen = 1},
    {.width = 1360, .height = 720, .frameRate = 95, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResVorkelBV2[] = {
    {.width = 4128, .height = 2808, .frameRate = 32, .ratioNum = 1, .ratioDen = 1},
    {.width = 4096, .height = 2160, .frameRate = 40, .ratioNum = 1, .ratioDen = 1},
    {.width = 2048, .height = 1080, .frameRate = 60, .ratioNum = 2, .ratioDen = 1},
    {.width = 1360, .height = 720, .frameRate = 95, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResVorkelBM[] = {
    {.width = 8176, .height = 5616, .frameRate = 8, .ratioNum = 1, .ratioDen = 1},
    {.width = 4128, .height = 2808, .frameRate = 32, .ratioNum = 1, .ratioDen = 1},
    {.width = 2048, .height = 1080, .frameRate = 70, .ratioNum = 2, .ratioDen = 1},
    {.width = 1360, .height = 720, .frameRate = 107, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResVorkelC[] = {
    {.width = 3008, .height = 3008, .frameRate = 40, .ratioNum = 1, .ratioDen = 1},
    {.width = 1488, .height = 1500, .frameRate = 60, .ratioNum = 2, .ratioDen = 1},
    {.width = 992, .height = 998, .frameRate = 180, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResPelmorFC[] = {
    {.width = 6064, .height = 4040, .frameRate = 15, .ratioNum = 1, .ratioDen = 1},
    {.width = 3024, .height = 2012, .frameRate = 40, .ratioNum = 2, .ratioDen = 1},
    {.width = 2016, .height = 1342, .frameRate = 116, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResVorkelD[] = {
    {.width = 5440, .height = 3648, .frameRate = 17, .ratioNum = 1, .ratioDen = 1},
    {.width = 4096, .height = 2160, .frameRate = 40, .ratioNum = 1, .ratioDen = 1},
    {.width = 2736, .height = 1824, .frameRate = 50, .ratioNum = 2, .ratioDen = 1},
    {.width = 1824, .height = 1216, .frameRate = 60, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResDranixV2[] = {
    {.width = 5440, .height = 3648, .frameRate = 18, .ratioNum = 1, .ratioDen = 1},
    {.width = 4080, .height = 2160, .frameRate = 40, .ratioNum = 1, .ratioDen = 1},
    {.width = 2736, .height = 1824, .frameRate = 48, .ratioNum = 2, .ratioDen = 1},
    {.width = 1824, .height = 1216, .frameRate = 60, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResDranixV3[] = {
    {.width = 5440, .height = 3648, .frameRate = 18, .ratioNum = 1, .ratioDen = 1},
    {.width = 4096, .height = 2160, .frameRate = 40, .ratioNum = 1, .ratioDen = 1},
    {.width = 2736, .height = 1824, .frameRate = 48, .ratioNum = 2, .ratioDen = 1},
    {.width = 1824, .height = 1216, .frameRate = 60, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResDranixDC[] = {
    {.width = 5440, .height = 3648, .frameRate = 18, .ratioNum = 1, .ratioDen = 1},
    {.width = 2736, .height = 1824, .frameRate = 26, .ratioNum = 2, .ratioDen = 1},
    {.width = 1824, .height = 1216, .frameRate = 26, .ratioNum = 3, .ratioDen = 1},
};
constexpr ModelRes kResDranixEC[] = {
    {.width = 3840, .height = 2160, .frameRate = 43, .ratioNum = 1, .ratioDen = 1},
    {.width = 1920, .height = 1080, .frameRate = 62, .ratioNum = 2, .ratioDen = 1},
};
constexpr ModelRes kResDranixECV4[] = {
    {.width = 3840, .height = 2160, .frameRate = 45, .ratioNum = 1, .ratioDen = 1},
    {.width = 1920, .height = 1080, .frameRate = 60, .ratioNum = 2, .ratioDen = 1},
};

// A row's two display names: the USB3 one and its "(USB2.0)" twin.
#define HALVEC_NAMES(n) .name = u"" n, .nameUsb2 = u"" n u"(USB2.0)"

// One row per model class, in registration order.
const ModelRow kRows[] = {
    {HALVEC_NAMES("ZK-710C"), .key = "VorkelAC", .pid = 0x12B7, .flags = 0x180876B8CC9, .maxSpeed = 2,
     .previewCount = 3, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 3.76f, .fullWidth = 6224, .fullHeight = 4168,
     .gainMax = 10000, .heatMax = 4, .defaultLowNoise = 1, .defaultCG = 1, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelA, .factory = &makeVorkelAC},
    {HALVEC_NAMES("ZK-710C"), .key = "VorkelACV4", .pid = 0x13DA, .flags = 0x580876B8CC9, .maxSpeed = 2,
     .previewCount = 3, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 3.76f, .fullWidth = 6224, .fullHeight = 4168,
     .gainMax = 10000, .heatMax = 4, .defaultLowNoise = 1, .defaultCG = 1, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelA, .factory = &makeVorkelACV4},
    {HALVEC_NAMES("ZK-710M"), .key = "VorkelAM", .pid = 0x12BF, .flags = 0x180876B8CD9, .maxSpeed = 2,
     .previewCount = 3, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 3.76f, .fullWidth = 6224, .fullHeight = 4168,
     .gainMax = 10000, .heatMax = 4, .defaultLowNoise = 1, .defaultCG = 1, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelA, .factory = &makeVorkelAM},
    {HALVEC_NAMES("ZK-710M"), .key = "VorkelAMV4", .pid = 0x1428, .flags = 0x580876B8CD9, .maxSpeed = 2,
     .previewCount = 3, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 3.76f, .fullWidth = 6224, .fullHeight = 4168,
     .gainMax = 10000, .heatMax = 4, .defaultLowNoise = 1, .defaultCG = 1, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelAMV4, .factory = &makeVorkelAMV4},
    {HALVEC_NAMES("ZK-720C"), .key = "VorkelBC", .pid = 0x11FD, .flags = 0x876B44C9, .maxSpeed = 2, .previewCount = 4,
     .stillCount = 4, .maxFanSpeed = 1, .pixelSize = 4.63f, .fullWidth = 4096, .fullHeight = 2778, .gainMax = 16000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 1, .defaultSpeed = 2, .defaultFan = 1, .resTable = kResVorkelBC,
     .factory = &makeModel<ImplVorkelBC, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-720C"), .key = "VorkelBCV2", .pid = 0x121A, .flags = 0x80876B44C9, .maxSpeed = 2,
     .previewCount = 4, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 4.63f, .fullWidth = 4128, .fullHeight = 2808,
     .gainMax = 16000, .heatMax = 4, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelBV2, .factory = &makeModel<ImplVorkelBCV2, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-720C"), .key = "VorkelBCV4", .pid = 0x1433, .flags = 0x80876B44C9, .maxSpeed = 2,
     .previewCount = 4, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 4.63f, .fullWidth = 4128, .fullHeight = 2808,
     .gainMax = 16000, .heatMax = 4, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelBV2, .factory = &makeModel<ImplVorkelBCV4, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-730M"), .key = "VorkelBM", .pid = 0x12CF, .flags = 0x80876B44D9, .maxSpeed = 2, .previewCount = 4,
     .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 4.63f, .fullWidth = 8176, .fullHeight = 5616, .gainMax = 16000,
     .heatMax = 4, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1, .resTable = kResVorkelBM,
     .factory = &makeModel<ImplVorkelBM, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-730M"), .key = "VorkelBMV4", .pid = 0x143F, .flags = 0x80876B44D9, .maxSpeed = 2,
     .previewCount = 4, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 4.63f, .fullWidth = 4128, .fullHeight = 2808,
     .gainMax = 16000, .heatMax = 4, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelBV2, .factory = &makeModel<ImplVorkelBMV4, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-740C"), .key = "VorkelCC", .pid = 0x12BB, .flags = 0x180876B4CC9, .maxSpeed = 2,
     .previewCount = 3, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 3.76f, .fullWidth = 3008, .fullHeight = 3008,
     .gainMax = 15000, .heatMax = 4, .defaultLowNoise = 1, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelC, .factory = &makeModel<ImplVorkelCC, kVorkelCMaxExposureUs>},
    {HALVEC_NAMES("ZK-740C"), .key = "VorkelCCV4", .pid = 0x1426, .flags = 0x580876B4CC9, .maxSpeed = 2,
     .previewCount = 3, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 3.76f, .fullWidth = 3008, .fullHeight = 3008,
     .gainMax = 15000, .heatMax = 4, .defaultLowNoise = 1, .defaultCG = 1, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResVorkelC, .factory = &makeModel<ImplVorkelCCV4, kVorkelCMaxExposureUs>},
    {HALVEC_NAMES("ZK-750C"), .key = "PelmorFC", .pid = 0x12E4, .flags = 0x180876B44C9, .maxSpeed = 2,
     .previewCount = 3, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 5.94f, .fullWidth = 6064, .fullHeight = 4040,
     .gainMax = 15000, .heatMax = 4, .defaultLowNoise = 1, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResPelmorFC, .factory = &makeModel<ImplPelmorFC, kVorkelCMaxExposureUs>},
    {HALVEC_NAMES("ZK-760M"), .key = "VorkelDM", .pid = 0x11D2, .flags = 0x836B24D9, .maxSpeed = 3, .previewCount = 4,
     .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 2.4f, .fullWidth = 5440, .fullHeight = 3648, .gainMax = 5000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 3, .defaultFan = 1, .resTable = kResVorkelD,
     .factory = &makeModel<ImplVorkelDM, kVorkelDMaxExposureUs>},
    {HALVEC_NAMES("ZK-760M"), .key = "VorkelDMV4", .pid = 0x1445, .flags = 0x80836B24D9, .maxSpeed = 3,
     .previewCount = 4, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 2.4f, .fullWidth = 5440, .fullHeight = 3648,
     .gainMax = 5000, .heatMax = 4, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 3, .defaultFan = 1,
     .resTable = kResVorkelD, .factory = &makeModel<ImplVorkelDMV4, kVorkelDMaxExposureUs>},
    {HALVEC_NAMES("ZK-761M"), .key = "DranixDMV2", .pid = 0x11A0, .flags = 0x81492659, .maxSpeed = 2, .previewCount = 4,
     .stillCount = 4, .maxFanSpeed = 2, .pixelSize = 2.4f, .fullWidth = 5440, .fullHeight = 3648, .gainMax = 5000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 2, .resTable = kResDranixV2,
     .factory = &makeModel<ImplDranixDMV2, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761M"), .key = "DranixDMV3", .pid = 0x11EC, .flags = 0x83492659, .maxSpeed = 3, .previewCount = 4,
     .stillCount = 4, .maxFanSpeed = 2, .pixelSize = 2.4f, .fullWidth = 5440, .fullHeight = 3648, .gainMax = 5000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 3, .defaultFan = 2, .resTable = kResDranixV3,
     .factory = &makeModel<ImplDranixDMV3, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761C"), .key = "DranixDC", .pid = 0x1112, .flags = 0x81492241, .maxSpeed = 2, .previewCount = 3,
     .stillCount = 3, .maxFanSpeed = 1, .pixelSize = 2.4f, .fullWidth = 5440, .fullHeight = 3648, .gainMax = 5000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1, .resTable = kResDranixDC,
     .factory = &makeModel<ImplDranixDC, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761C"), .key = "DranixDCV2", .pid = 0x11A2, .flags = 0x81492649, .maxSpeed = 2, .previewCount = 4,
     .stillCount = 4, .maxFanSpeed = 2, .pixelSize = 2.4f, .fullWidth = 5440, .fullHeight = 3648, .gainMax = 5000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 2, .resTable = kResDranixV2,
     .factory = &makeModel<ImplDranixDCV2, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761C"), .key = "DranixDCV3", .pid = 0x11E6, .flags = 0x83492649, .maxSpeed = 3, .previewCount = 4,
     .stillCount = 4, .maxFanSpeed = 2, .pixelSize = 2.4f, .fullWidth = 5440, .fullHeight = 3648, .gainMax = 5000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 3, .defaultFan = 2, .resTable = kResDranixV3,
     .factory = &makeModel<ImplDranixDCV3, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-770C"), .key = "DranixEC", .pid = 0x1302, .flags = 0x87692649, .maxSpeed = 2, .previewCount = 2,
     .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 2.9f, .fullWidth = 3840, .fullHeight = 2160, .gainMax = 15000,
     .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 0, .defaultSpeed = 2, .defaultFan = 1, .resTable = kResDranixEC,
     .factory = &makeModel<ImplDranixEC, kDranixECMaxExposureUs>},
    {HALVEC_NAMES("ZK-770C"), .key = "DranixECV4", .pid = 0x146F, .flags = 0x40887698649, .maxSpeed = 2,
     .previewCount = 2, .stillCount = 0, .maxFanSpeed = 1, .pixelSize = 2.9f, .fullWidth = 3840, .fullHeight = 2160,
     .gainMax = 15000, .heatMax = 0, .defaultLowNoise = 0, .defaultCG = 1, .defaultSpeed = 2, .defaultFan = 1,
     .resTable = kResDranixECV4, .factory = &makeModel<ImplDranixECV4, kDranixECMaxExposureUs>},
};
static_assert(std::size(kRows) == BuiltinModels::kRowCount);

#undef HALVEC_NAMES

bool g_registered = false;

// The catalogue is in the table before main runs; the DLL links this library whole.
struct LoadTimeRegistration {
    LoadTimeRegistration() { BuiltinModels::ensureRegistered(); }
} g_loadTimeRegistration;

}  // namespace

std::int32_t modelFrameBufferSize(const ModelRes* table, std::uint32_t count)
{
    std::uint32_t w = 0, h = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        w = std::max(w, table[i].width);
        h = std::max(h, table[i].height);
    }
    return static_cast<std::int32_t>(2 * (w * (h + 1) + 512));
}

std::uint64_t fixUpModelFlags(std::uint64_t flags)
{
    if (flags & MF_DDR)
        flags |= MF_NO_CPU_USAGE;
    if (flags & MF_CG3)
        flags |= MF_CG;
    if (flags & (MF_SENSOR1 | MF_SENSOR2))
        flags |= MF_SENSOR12;
    return flags;
}

ModelEntry modelEntryFromRow(const ModelRow& row, bool usb2)
{
    ModelEntry e;
    e.factory = row.factory;
    ModelEntryInfo& m = e.info;
    m.name = usb2 ? row.nameUsb2 : row.name;
    m.flags = fixUpModelFlags(usb2 ? (row.flags & ~MF_USB30) | MF_USB20 : row.flags);
    m.maxSpeed = row.maxSpeed;
    m.previewCount = row.previewCount;
    m.stillCount = row.stillCount;
    m.maxFanSpeed = row.maxFanSpeed;
    m.ioCtrlCount = 0;
    m.pixelSizeX = m.pixelSizeY = row.pixelSize;
    m.resTable = row.resTable;
    for (std::uint32_t i = 0; i < row.previewCount && i < kModelMaxResolutions; ++i)
        m.res[i] = {row.resTable[i].width, row.resTable[i].height};
    m.pids[0] = static_cast<std::uint16_t>(row.pid + (usb2 ? 1 : 0));
    m.key = row.key;
    m.sensorResTable = nullptr;
    m.fullWidth = row.fullWidth;
    m.fullHeight = row.fullHeight;
    m.defaultRes = 0;
    m.aeInterval = 3;
    m.defaultLowNoise = row.defaultLowNoise;
    m.defaultCG = row.defaultCG;
    m.defaultSpeed = row.defaultSpeed;
    m.defaultFan = row.defaultFan;
    const bool mono = (row.flags & MF_MONO) != 0;
    for (int i = 0; i < 9; ++i)
        m.factoryMatrix[i] = (!mono && i % 4 == 0) ? 1.0 : 0.0;
    for (auto& g : m.factoryWBGain)
        g = mono ? 0 : 256;
    m.gainMin = 100;
    m.gainMax = row.gainMax;
    m.gainDefault = 100;
    m.heatMax = row.heatMax;
    m.lightSourceMax = 0;
    return e;
}

std::span<const ModelRow> BuiltinModels::rows() { return kRows; }

void BuiltinModels::registerAll()
{
    for (const ModelRow& row : kRows) {
        ModelTable::add(modelEntryFromRow(row, false));
        ModelTable::add(modelEntryFromRow(row, true));
    }
}

void BuiltinModels::ensureRegistered()
{
    if (g_registered && ModelTable::count() != 0)
        return;
    g_registered = true;
    registerAll();
}

const ModelRow* BuiltinModels::findRow(const char* key)
{
    for (const ModelRow& row : kRows)
        if (key && std::strcmp(row.key, key) == 0)
            return &row;
    return nullptr;
}

const ModelInfo* modelInfoPtr(std::size_t index)
{
    const ModelEntry* e = ModelTable::at(index);
    return e ? &e->info : nullptr;
}

}  // namespace halvec
