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

// Resolution tables: width, height, nominal frame rate, binning factor, ratio denominator.
constexpr ModelRes kResVorkelA[] = {{6224, 4168, 14, 1, 1}, {3104, 2084, 37, 2, 1}, {2064, 1386, 110, 3, 1}};
constexpr ModelRes kResVorkelAMV4[] = {{6224, 4168, 14, 1, 1}, {3104, 2084, 37, 2, 1}, {2064, 1386, 110, 3, 1}};
constexpr ModelRes kResVorkelBC[] = {
    {3704, 2778, 32, 1, 1}, {4096, 2160, 40, 1, 1}, {2048, 1080, 60, 2, 1}, {1360, 720, 95, 3, 1}};
constexpr ModelRes kResVorkelBV2[] = {
    {4128, 2808, 32, 1, 1}, {4096, 2160, 40, 1, 1}, {2048, 1080, 60, 2, 1}, {1360, 720, 95, 3, 1}};
constexpr ModelRes kResVorkelBM[] = {
    {8176, 5616, 8, 1, 1}, {4128, 2808, 32, 1, 1}, {2048, 1080, 70, 2, 1}, {1360, 720, 107, 3, 1}};
constexpr ModelRes kResVorkelC[] = {{3008, 3008, 40, 1, 1}, {1488, 1500, 60, 2, 1}, {992, 998, 180, 3, 1}};
constexpr ModelRes kResPelmorFC[] = {{6064, 4040, 15, 1, 1}, {3024, 2012, 40, 2, 1}, {2016, 1342, 116, 3, 1}};
constexpr ModelRes kResVorkelD[] = {
    {5440, 3648, 17, 1, 1}, {4096, 2160, 40, 1, 1}, {2736, 1824, 50, 2, 1}, {1824, 1216, 60, 3, 1}};
constexpr ModelRes kResDranixV2[] = {
    {5440, 3648, 18, 1, 1}, {4080, 2160, 40, 1, 1}, {2736, 1824, 48, 2, 1}, {1824, 1216, 60, 3, 1}};
constexpr ModelRes kResDranixV3[] = {
    {5440, 3648, 18, 1, 1}, {4096, 2160, 40, 1, 1}, {2736, 1824, 48, 2, 1}, {1824, 1216, 60, 3, 1}};
constexpr ModelRes kResDranixDC[] = {{5440, 3648, 18, 1, 1}, {2736, 1824, 26, 2, 1}, {1824, 1216, 26, 3, 1}};
constexpr ModelRes kResDranixEC[] = {{3840, 2160, 43, 1, 1}, {1920, 1080, 62, 2, 1}};
constexpr ModelRes kResDranixECV4[] = {{3840, 2160, 45, 1, 1}, {1920, 1080, 60, 2, 1}};

#define HALVEC_NAMES(n) u"" n, u"" n u"(USB2.0)"

// One row per model class, in registration order.
// name, key, pid, flags, maxSpeed, preview, still, maxFan, pixel um, full size, gainMax, heatMax,
// defaultLowNoise, defaultCG, defaultSpeed, defaultFan, resolutions.
const ModelRow kRows[] = {
    {HALVEC_NAMES("ZK-710C"), "VorkelAC", 0x12B7, 0x180876B8CC9, 2, 3, 0, 1, 3.76f, 6224, 4168, 10000, 4, 1, 1, 2, 1, kResVorkelA, &makeVorkelAC},
    {HALVEC_NAMES("ZK-710C"), "VorkelACV4", 0x13DA, 0x580876B8CC9, 2, 3, 0, 1, 3.76f, 6224, 4168, 10000, 4, 1, 1, 2, 1, kResVorkelA, &makeVorkelACV4},
    {HALVEC_NAMES("ZK-710M"), "VorkelAM", 0x12BF, 0x180876B8CD9, 2, 3, 0, 1, 3.76f, 6224, 4168, 10000, 4, 1, 1, 2, 1, kResVorkelA, &makeVorkelAM},
    {HALVEC_NAMES("ZK-710M"), "VorkelAMV4", 0x1428, 0x580876B8CD9, 2, 3, 0, 1, 3.76f, 6224, 4168, 10000, 4, 1, 1, 2, 1, kResVorkelAMV4, &makeVorkelAMV4},
    {HALVEC_NAMES("ZK-720C"), "VorkelBC", 0x11FD, 0x876B44C9, 2, 4, 4, 1, 4.63f, 4096, 2778, 16000, 0, 0, 1, 2, 1, kResVorkelBC, &makeModel<ImplVorkelBC, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-720C"), "VorkelBCV2", 0x121A, 0x80876B44C9, 2, 4, 0, 1, 4.63f, 4128, 2808, 16000, 4, 0, 0, 2, 1, kResVorkelBV2, &makeModel<ImplVorkelBCV2, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-720C"), "VorkelBCV4", 0x1433, 0x80876B44C9, 2, 4, 0, 1, 4.63f, 4128, 2808, 16000, 4, 0, 0, 2, 1, kResVorkelBV2, &makeModel<ImplVorkelBCV4, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-730M"), "VorkelBM", 0x12CF, 0x80876B44D9, 2, 4, 0, 1, 4.63f, 8176, 5616, 16000, 4, 0, 0, 2, 1, kResVorkelBM, &makeModel<ImplVorkelBM, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-730M"), "VorkelBMV4", 0x143F, 0x80876B44D9, 2, 4, 0, 1, 4.63f, 4128, 2808, 16000, 4, 0, 0, 2, 1, kResVorkelBV2, &makeModel<ImplVorkelBMV4, kVorkelBMaxExposureUs>},
    {HALVEC_NAMES("ZK-740C"), "VorkelCC", 0x12BB, 0x180876B4CC9, 2, 3, 0, 1, 3.76f, 3008, 3008, 15000, 4, 1, 0, 2, 1, kResVorkelC, &makeModel<ImplVorkelCC, kVorkelCMaxExposureUs>},
    {HALVEC_NAMES("ZK-740C"), "VorkelCCV4", 0x1426, 0x580876B4CC9, 2, 3, 0, 1, 3.76f, 3008, 3008, 15000, 4, 1, 1, 2, 1, kResVorkelC, &makeModel<ImplVorkelCCV4, kVorkelCMaxExposureUs>},
    {HALVEC_NAMES("ZK-750C"), "PelmorFC", 0x12E4, 0x180876B44C9, 2, 3, 0, 1, 5.94f, 6064, 4040, 15000, 4, 1, 0, 2, 1, kResPelmorFC, &makeModel<ImplPelmorFC, kVorkelCMaxExposureUs>},
    {HALVEC_NAMES("ZK-760M"), "VorkelDM", 0x11D2, 0x836B24D9, 3, 4, 0, 1, 2.4f, 5440, 3648, 5000, 0, 0, 0, 3, 1, kResVorkelD, &makeModel<ImplVorkelDM, kVorkelDMaxExposureUs>},
    {HALVEC_NAMES("ZK-760M"), "VorkelDMV4", 0x1445, 0x80836B24D9, 3, 4, 0, 1, 2.4f, 5440, 3648, 5000, 4, 0, 0, 3, 1, kResVorkelD, &makeModel<ImplVorkelDMV4, kVorkelDMaxExposureUs>},
    {HALVEC_NAMES("ZK-761M"), "DranixDMV2", 0x11A0, 0x81492659, 2, 4, 4, 2, 2.4f, 5440, 3648, 5000, 0, 0, 0, 2, 2, kResDranixV2, &makeModel<ImplDranixDMV2, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761M"), "DranixDMV3", 0x11EC, 0x83492659, 3, 4, 4, 2, 2.4f, 5440, 3648, 5000, 0, 0, 0, 3, 2, kResDranixV3, &makeModel<ImplDranixDMV3, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761C"), "DranixDC", 0x1112, 0x81492241, 2, 3, 3, 1, 2.4f, 5440, 3648, 5000, 0, 0, 0, 2, 1, kResDranixDC, &makeModel<ImplDranixDC, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761C"), "DranixDCV2", 0x11A2, 0x81492649, 2, 4, 4, 2, 2.4f, 5440, 3648, 5000, 0, 0, 0, 2, 2, kResDranixV2, &makeModel<ImplDranixDCV2, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-761C"), "DranixDCV3", 0x11E6, 0x83492649, 3, 4, 4, 2, 2.4f, 5440, 3648, 5000, 0, 0, 0, 3, 2, kResDranixV3, &makeModel<ImplDranixDCV3, kDranixMaxExposureUs>},
    {HALVEC_NAMES("ZK-770C"), "DranixEC", 0x1302, 0x87692649, 2, 2, 0, 1, 2.9f, 3840, 2160, 15000, 0, 0, 0, 2, 1, kResDranixEC, &makeModel<ImplDranixEC, kDranixECMaxExposureUs>},
    {HALVEC_NAMES("ZK-770C"), "DranixECV4", 0x146F, 0x40887698649, 2, 2, 0, 1, 2.9f, 3840, 2160, 15000, 0, 0, 1, 2, 1, kResDranixECV4, &makeModel<ImplDranixECV4, kDranixECMaxExposureUs>},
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

std::span<const ModelRow> BuiltinModels::rows()
{
    return kRows;
}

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
