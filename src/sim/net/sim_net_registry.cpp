/*
 * Makes simulated cameras visible to the network-camera manager without any discovery on the wire.
 * attach() starts a camera, has describe() translate its profile into the model, device and info
 * structures, and hands the finished device to the manager, which is created on first need. Each
 * Record owns the camera together with the structures its device points into, so it has to outlive
 * the manager's use of that device. g_lock guards the records and the creation of the manager.
 */
#include "sim/net/sim_net_registry.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>

#include "net/g_dev.h"
#include "net/g_mgr.h"
#include "net/udp_socket.h"
#include "os/hresult.h"
#include "sim/net/sim_net_device_source.h"

namespace halvec::sim {
namespace {

// The most cameras the environment setting attaches.
constexpr int kEnvironmentMax = 8;

// One attached camera with what its context points at.
struct Record {
    // The members lean on each other: model holds pointers to strings in the camera's profile, and
    // dev points to model and local. A Record must therefore stay at one address, which std::list
    // ensures as others come and go.
    std::shared_ptr<SimNetCamera> camera;
    std::shared_ptr<GDev> dev;
    ModelEntryInfo model;
    GLocalIf local;
};

std::mutex g_lock;

// The cameras and the manager live as long as the process and are never destroyed: at exit
// their threads are gone already (or, in a DLL's detach, could not be joined under the loader
// lock), and their sockets close with the process.
std::list<Record>& records()
{
    static auto* list = new std::list<Record>;
    return *list;
}

// Returns the one manager, making it if there is none; called with g_lock held, so attach() cannot
// make two. It is published only once its worker runs. If the worker fails to start, the new
// manager is freed and a later attach tries again.
GMgr* manager()
{
    if (GMgr* m = g_gmgr.load()) {
        return m;
    }
    auto m = std::make_unique<GMgr>();
    if (!m->startWorker()) {
        return nullptr;
    }
    g_gmgr = m.release();
    return g_gmgr.load();
}

std::uint64_t flagsOf(const SimNetProfile& p)
{
    std::uint64_t f = MF_GIGE | MF_SENSOR0 | MF_RAW8 | MF_GETTEMPERATURE | MF_TRIGGER_SOFTWARE | MF_BLACKLEVEL | MF_ROI;
    if (p.bayer == BayerLayout::Mono) {
        f |= MF_MONO;
    }
    // Depths other than 10, 12 and 14 are listed as 16-bit raw.
    f |= p.sensorBits == 10 ? MF_RAW10 : p.sensorBits == 12 ? MF_RAW12 : p.sensorBits == 14 ? MF_RAW14 : MF_RAW16;
    return f;
}

// The sensor's mosaic as the pipeline controller's code: 1 for the colour sensors, 4 for mono.
std::uint8_t bayerCode(BayerLayout b) { return b == BayerLayout::Mono ? 4 : 1; }

// p has to be the profile held by the camera itself, not the caller's: name and key are stored as
// bare pointers into its strings, and a temporary profile would leave them dangling.
void describe(Record& r, const SimNetProfile& p)
{
    ModelEntryInfo& m = r.model;
    m.name = p.displayName.c_str();
    m.flags = flagsOf(p);
    m.previewCount = static_cast<std::uint32_t>(p.modes.size());
    m.stillCount = 0;
    m.ioCtrlCount = 1;
    for (std::size_t i = 0; i < p.modes.size() && i < kModelMaxResolutions; ++i) {
        m.res[i] = {p.modes[i].width, p.modes[i].height};
    }
    m.fullWidth = p.modes.front().width;
    m.fullHeight = p.modes.front().height;
    m.key = p.key.c_str();
    for (const SimNetFeature& f : p.features) {
        // Command id 12 is the gain, in percent. Its limits are narrowed to 16 bits, so a maximum
        // above 65535 would lose its upper part.
        if (f.id == 12) {
            m.gainMin = static_cast<std::uint16_t>(f.min);
            m.gainMax = static_cast<std::uint16_t>(f.max);
            m.gainDefault = static_cast<std::uint16_t>(f.def);
        }
    }
    SockAddrFromText(r.camera->ip(), 0, r.local.address);
    std::memcpy(r.local.mac, p.mac, sizeof(r.local.mac));

    GDev& d = *r.dev;
    d.localIf = &r.local;
    d.hdrSize = static_cast<std::int32_t>(p.hdrSize);
    d.maxPayload = p.packetSize;
    d.packetSize = p.packetSize;
    d.model = &r.model;
    // The id is the key with a tilde in front, such as ~simnet0. Each char is widened on its own,
    // which is right for ASCII keys only.
    const std::u16string id = u"~" + std::u16string(p.key.begin(), p.key.end());
    // Copies at most kEnumTextChars - 1 characters and leaves the last place of the field
    // untouched.
    std::copy(p.displayName.begin(),
              p.displayName.begin() + std::min<std::size_t>(p.displayName.size(), kEnumTextChars - 1), d.entry.name);
    std::copy(id.begin(), id.begin() + std::min<std::size_t>(id.size(), kEnumTextChars - 1), d.entry.id);
    d.entry.model = &r.model;
    GDevInfo& i = d.info;
    i.revision = p.revision;
    i.serial = p.serial;
    i.name = p.name;
    i.productionDate = p.productionDate;
    i.fwVersion = p.fwVersion;
    i.hwVersion = p.hwVersion;
    i.fpgaVersion = p.fpgaVersion;
    i.ip = r.camera->ip();
    i.port = r.camera->port();
    std::memcpy(i.mac, p.mac, sizeof(i.mac));
    i.caps = m.flags;
    i.bayerOrder = bayerCode(p.bayer);
    i.sequencer = 1;  // the I/O face carries the aux data
    for (int c = 0; c < 3; ++c) {
        i.factoryWB[c] = 256;
    }
    for (int c = 0; c < 9; ++c) {
        // Indices 0, 4 and 8 are the diagonal of the 3 by 3 matrix, so this is the identity:
        // colours pass unchanged.
        i.factoryMatrix[c] = c % 4 == 0 ? 1.0 : 0.0;
    }
    i.flashPageSizes = p.flashPageSizes;
    i.flashSize = p.flashSize;
    i.eepromSize = p.eepromSize;
    i.trailerLen = p.trailerLen;
    if (p.trailerLen >= 16) {
        // The second numbers are distances from the frame's end and must match what
        // SimNetCamera::sendFrame() writes: the frame number at -16 and the timestamp at -12,
        // under the same condition on the length.
        i.trailerItems = {{0, 16}, {1, 12}};
    }
    for (const SimNetMode& mode : p.modes) {
        GMode g;
        g.width = mode.width;
        g.height = mode.height;
        i.modes.push_back(g);
    }
    for (const SimNetFeature& f : p.features) {
        i.features.push_back({f.id, f.min, f.max, f.def});
    }
}

}  // namespace

std::shared_ptr<SimNetCamera> SimNetRegistry::attach(const SimNetProfile& profile)
{
    // The camera divides by packetSize and reads the first mode without checks of its own, so such
    // profiles are turned away before one is built.
    if (profile.modes.empty() || profile.packetSize == 0) {
        return nullptr;
    }
    SimNetDeviceSource::ensureRegistered();
    std::lock_guard<std::mutex> hold(g_lock);
    GMgr* mgr = manager();
    auto camera = std::make_shared<SimNetCamera>(profile);
    // Tested before a record is made, so a failed attach leaves nothing in the list.
    if (mgr == nullptr || camera->port() == 0) {
        return nullptr;
    }
    Record& r = records().emplace_back();
    r.camera = camera;
    r.dev = std::make_shared<GDev>();
    describe(r, camera->profile());
    // Comes after describe(), so the manager never sees a half-filled device.
    mgr->add(profile.key, r.dev);
    return camera;
}

// Removes the camera from the manager and the records; a camera that is not attached is ignored.
// Its thread goes on until the last shared pointer, the caller's included, is gone.
void SimNetRegistry::detach(const std::shared_ptr<SimNetCamera>& camera)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (auto it = records().begin(); it != records().end(); ++it) {
        if (it->camera != camera) {
            continue;
        }
        if (GMgr* mgr = g_gmgr.load()) {
            // Taken while g_lock is held. Code that needs both locks must keep this order, or two
            // threads could block each other.
            std::lock_guard<std::mutex> devices(mgr->lock);
            // Goes before the record, because the device points into it.
            mgr->devices.erase(camera->profile().key);
        }
        records().erase(it);
        return;
    }
}

// Finds the record by the camera's address, not its key, and returns null when the camera is not
// attached.
std::shared_ptr<GDev> SimNetRegistry::contextOf(const SimNetCamera& camera)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const Record& r : records()) {
        if (r.camera.get() == &camera) {
            return r.dev;
        }
    }
    return nullptr;
}

void SimNetRegistry::attachFromEnvironment()
{
    static std::once_flag once;
    // Runs once however often the devices are enumerated, so later changes to the variable have no
    // effect. attach() takes g_lock, so the caller must not hold it.
    std::call_once(once, [] {
        const char* text = std::getenv("HALVEC_SIM_NET");
        // Text that is no number counts as 0 and attaches nothing; 3 gives simnet0 to simnet2 with
        // seeds 7 to 9, and 20 stops at eight cameras.
        const int count = text != nullptr ? std::atoi(text) : 0;
        for (int n = 0; n < count && n < kEnvironmentMax; ++n) {
            SimNetProfile p;
            p.key = "simnet" + std::to_string(n);
            p.seed = 7 + static_cast<std::uint64_t>(n);
            attach(p);
        }
    });
}

}  // namespace halvec::sim
