#include "camera/device_enum.h"

#include <cstring>
#include <vector>

#include "camera/base_impl.h"
#include "camera/device_source.h"
#include "camera_face/model_table_face.h"
#include "camera/open_id.h"
#include "runtime/implcfg.h"
#include "runtime/log.h"
#include "transport/cusb.h"

namespace halvec {
namespace {

std::string narrow(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

std::u16string hex4(std::uint32_t v)
{
    static const char16_t kDigits[] = u"0123456789abcdef";
    std::u16string s(4, u'0');
    for (int i = 3; i >= 0; --i) {
        s[static_cast<std::size_t>(i)] = kDigits[v & 0xF];
        v >>= 4;
    }
    return s;
}

std::u16string decimal(std::uint32_t v)
{
    std::u16string s;
    do {
        s.insert(s.begin(), static_cast<char16_t>(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    return s;
}

// Copies text into a field of kEnumTextChars; false (nothing copied) when it does not fit.
bool setText(char16_t (&field)[kEnumTextChars], const std::u16string& text)
{
    if (text.size() >= kEnumTextChars) {
        return false;
    }
    std::memset(field, 0, sizeof(field));
    std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
    return true;
}

std::u16string nameOf(const ModelEntryInfo& info)
{
    return info.name != nullptr ? std::u16string(info.name) : std::u16string();
}

bool isWheel(const ModelInfo* info) { return (info->flags & MF_FILTERWHEEL) != 0; }

std::uint32_t enumerate(EnumEntry* list, bool noWheel)
{
    std::vector<EnumEntry> found;
    const auto sources = DeviceSources::all();
    // Kernel-driver devices, in model-table order.
    for (std::size_t m = 0; m < ModelTable::count(); ++m) {
        const ModelEntry* e = ModelTable::at(m);
        for (std::uint16_t pid : e->info.pids) {
            if (pid == 0) {
                continue;
            }
            for (std::uint32_t i = 0; i < kDriverIndexCount; ++i) {
                const std::u16string id = decimal(i) + u"-" + hex4(pid);
                const std::u16string name = u"ferrux-" + id;
                bool exists = false;
                for (const auto& s : sources) {
                    exists = exists || s->driverNameExists(name);
                }
                if (!exists || (noWheel && isWheel(&e->info))) {
                    continue;
                }
                EnumEntry entry{};
                if (setText(entry.name, nameOf(e->info)) && setText(entry.id, id)) {
                    entry.model = &e->info;
                    found.push_back(entry);
                }
            }
        }
    }
    // WinUSB devices.
    for (const auto& s : sources) {
        for (const auto& path : s->interfacePaths()) {
            EnumEntry entry{};
            if (MatchDevicePath(path, entry) && !(noWheel && isWheel(static_cast<const ModelInfo*>(entry.model)))) {
                found.push_back(entry);
            }
        }
    }
    // Network cameras.
    for (const auto& s : sources) {
        s->appendNetworkEntries(found);
    }
    // No list ever holds more than its 128 entries: the first found are kept.
    if (found.size() > kEnumListSize) {
        found.resize(kEnumListSize);
    }
    // Equal display names are numbered " #1", " #2"... in list order.
    if (found.size() > 1) {
        std::vector<std::u16string> names;
        for (const auto& f : found) {
            names.emplace_back(f.name);
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            std::size_t groupSize = 0;
            std::size_t k = 0;
            for (std::size_t j = 0; j < found.size(); ++j) {
                if (names[j] == names[i]) {
                    ++groupSize;
                    if (j <= i) {
                        ++k;
                    }
                }
            }
            if (groupSize >= 2) {
                std::u16string numbered = names[i] + u" #" + decimal(static_cast<std::uint32_t>(k));
                if (numbered.size() >= kEnumTextChars) {
                    numbered.resize(kEnumTextChars - 1);
                }
                setText(found[i].name, numbered);
            }
        }
    }
    if (list != nullptr) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            list[i] = found[i];
        }
    }
    return static_cast<std::uint32_t>(found.size());
}

}  // namespace

bool MatchDevicePath(const std::u16string& path, EnumEntry& entry)
{
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    if (!CUsb::ParseVidPid(path.c_str(), &vid, &pid) || vid != kCameraVendorId) {
        return false;
    }
    const ModelEntry* e = ModelTable::findByPid(pid);
    if (e == nullptr) {
        return false;
    }
    const auto hash = path.rfind(u'#');
    if (hash == std::u16string::npos || path.substr(hash + 1) != kCameraInterfaceClass) {
        return false;
    }
    // A cut path would not open: a path that does not fit is left out.
    if (!setText(entry.name, nameOf(e->info)) || !setText(entry.id, path.substr(0, hash))) {
        return false;
    }
    entry.model = &e->info;
    return true;
}

std::uint32_t EnumDevices(EnumEntry* list) { return enumerate(list, false); }

std::uint32_t EnumDevicesNoWheel(EnumEntry* list) { return enumerate(list, true); }

std::uint32_t EnumForExports(EnumEntry* list)
{
    EnumEntry local[kEnumListSize];
    const std::uint32_t n = EnumDevices(local);
    for (std::uint32_t i = 0; i < n && list != nullptr; ++i) {
        std::memcpy(list[i].name, local[i].name, sizeof(local[i].name));
        std::memcpy(list[i].id, local[i].id, sizeof(local[i].id));
        const ModelEntry* e = ModelTable::findByInfo(static_cast<const ModelInfo*>(local[i].model));
        list[i].model = e != nullptr ? static_cast<const void*>(&e->exported) : nullptr;
    }
    return n;
}

BaseImpl* OpenInternal(const std::u16string& text)
{
    if (logDebugOn()) {
        log_print("%s: %s", "OpenInternal", narrow(text).c_str());
    }
    const auto parsed = OpenId::parse(text);
    if (!parsed) {
        return nullptr;
    }
    if (text.find(u';') != std::u16string::npos && logDebugOn()) {
        log_print("%s: id = %s, param = %s", "OpenInternal", narrow(parsed->id).c_str(),
                  narrow(parsed->params).c_str());
    }
    const std::u16string& id = parsed->id;
    if (id[0] == u'~') {
        for (const auto& s : DeviceSources::all()) {
            if (BaseImpl* camera = s->openNetwork(id, parsed->params)) {
                return camera;
            }
        }
        return nullptr;
    }
    std::uint16_t pid = 0;
    if (id[0] == u'\\') {
        std::uint16_t vid = 0;
        if (!CUsb::ParseVidPid(id.c_str(), &vid, &pid) || vid != kCameraVendorId) {
            return nullptr;
        }
    } else {
        // "%u-%04x": a decimal index, a dash, a hexadecimal product id.
        std::size_t i = 0;
        while (i < id.size() && id[i] >= u'0' && id[i] <= u'9') {
            ++i;
        }
        if (i == 0 || i >= id.size() || id[i] != u'-' || i + 1 >= id.size()) {
            return nullptr;
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        for (std::size_t j = i + 1; j < id.size() && digits < 4; ++j, ++digits) {
            const char16_t c = id[j];
            std::uint32_t d = 0;
            if (c >= u'0' && c <= u'9') {
                d = c - u'0';
            } else if (c >= u'a' && c <= u'f') {
                d = c - u'a' + 10;
            } else if (c >= u'A' && c <= u'F') {
                d = c - u'A' + 10;
            } else {
                break;
            }
            value = value * 16 + d;
        }
        if (digits == 0) {
            return nullptr;
        }
        pid = static_cast<std::uint16_t>(value);
    }
    const ModelEntry* e = ModelTable::findByPid(pid);
    if (e == nullptr || e->factory == nullptr) {
        return nullptr;
    }
    if (logDebugOn()) {
        log_print("%s: %s, %s", "OpenInternal", narrow(nameOf(e->info)).c_str(), e->info.key ? e->info.key : "");
    }
    auto* store = new Implcfg(e->info.name, parsed->params.c_str());
    BaseImpl* camera = e->factory(id.c_str(), store, &e->info);
    if (camera == nullptr) {
        delete store;
    }
    return camera;
}

BaseImpl* OpenFirst(char16_t prefix)
{
    EnumEntry list[kEnumListSize];
    if (EnumDevices(list) == 0) {
        return nullptr;
    }
    std::u16string text;
    if (prefix != 0) {
        text.push_back(prefix);
    }
    text += list[0].id;
    return OpenInternal(text);
}

}  // namespace halvec
