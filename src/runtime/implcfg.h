#pragma once
// Per-camera configuration store: a tree of named values bound to one backing chosen by the open
// parameters (registry under HKEY_CURRENT_USER, INI file, JSON file, or a packed image in the
// camera's EEPROM). Values reach the backing only when the store is dumped.
//
// The store is used at once from host threads (setters, getters that cache registry values) and
// from the frame path (the automatic level range), so every operation takes the store's lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/property_tree/ptree_fwd.hpp>

#include "os/hresult.h"
#include "os/registry.h"
#include "runtime/user_eeprom.h"

namespace halvec {

class Implcfg {
public:
    // model: the model's display name (borrowed, the model table owns it). openParams: the open
    // string ("$<id>;registry=..."); null or empty gives a store without a tree.
    Implcfg(const char16_t* model, const char16_t* openParams);
    ~Implcfg();
    Implcfg(const Implcfg&) = delete;
    Implcfg& operator=(const Implcfg&) = delete;

    // A store with an empty tree and no backing: works like any other, its dump answers
    // E_INVALIDARG. For tests and for callers that want settings kept in memory only.
    static std::unique_ptr<Implcfg> inMemory(const char16_t* model = u"");

    // Fills kind, value and the flags from an open string; opens nothing.
    void parse(const char16_t* openParams);

    // True when the store has a tree (is not absent).
    bool hasTree() const;

    // Typed getters: the tree's value, else the registry backing's REG_DWORD (cached into the
    // tree), else the default. Found values are clamped to [min, max]; the default is not.
    std::uint8_t get_uchar(const std::string& key, std::uint8_t def, std::uint8_t min, std::uint8_t max);
    std::uint16_t get_ushort(const std::string& key, std::uint16_t def, std::uint16_t min, std::uint16_t max);
    std::uint32_t get_uint(const std::string& key, std::uint32_t def, std::uint32_t min, std::uint32_t max);
    std::uint32_t get_ulong(const std::string& key, std::uint32_t def, std::uint32_t min, std::uint32_t max);
    std::int32_t get_int(const std::string& key, std::int32_t def, std::int32_t min, std::int32_t max);
    // "Heat": negative values read as 0, values above max as max.
    std::int16_t get_heat(std::int16_t def, std::int16_t max);
    // Unranged reads; read_uchar answers 0 when absent.
    std::uint8_t read_uchar(const std::string& key);
    std::uint32_t read_uint(const std::string& key, std::uint32_t def);
    std::int32_t read_int(const std::string& key, std::int32_t def);
    // Fractions in units of 1e-7: found values are limited to [0, 10000000].
    std::int32_t read_long(const std::string& key, std::int32_t def);
    // True, and out set, only when a stored value lies in [min, max]; out is left otherwise.
    bool try_get_uint(const std::string& key, std::uint32_t& out, std::uint32_t min, std::uint32_t max);

    // Setters: the value goes into the tree as decimal text; nothing happens without a tree.
    void put_uchar(const std::string& key, std::uint8_t v);
    void put_ushort(const std::string& key, std::uint16_t v);
    void put_uint(const std::string& key, std::uint32_t v);
    void put_ulong(const std::string& key, std::uint32_t v);
    void put_int(const std::string& key, std::int32_t v);
    void put_long(const std::string& key, std::int32_t v);
    // "Precise" + ("A" when wide, else "B") + index.
    void put_precise(std::uint32_t value, std::uint32_t index, bool wide);
    // "LevelRange" = mode; with both arrays, "LevelRangeLow"/"LevelRangeHigh" = the low bytes
    // of the four levels packed little-endian (channel 0 in bits 0-7).
    void put_level_range(std::uint16_t mode, const std::uint16_t* low, const std::uint16_t* high);

    // Byte strings: "x" followed by two lowercase hex digits per byte.
    void put_binary(const std::string& key, const void* bytes, std::size_t length);
    std::vector<std::uint8_t> get_binary(const std::string& key);
    void get_binary(const std::string& key, std::vector<std::uint8_t>& out);

    // Loads an EEPROM-backed store from the camera at its first open; other backings: nothing.
    void init(IUserEeprom* camera);
    // Writes the tree to its backing.
    HRESULT dump(IUserEeprom* camera);
    // Writes the tree to a file: JSON when the extension is ".json" (any case), else INI.
    HRESULT dump_to_file(const std::string& name);
    // Writes the tree as a packed image at the configured EEPROM address.
    HRESULT dump_to_eeprom(IUserEeprom* camera);
    // Writes the tree's entries as values of the registry backing.
    HRESULT dump_to_registry();

    // The configured EEPROM address: value read like atol, as a 32-bit number.
    std::int32_t eepromAddress() const;

    // Fields fixed by the open string.
    const char16_t* model = nullptr;
    std::string value;  // backing argument: registry subkey, file path (UTF-8) or EEPROM address
    char kind = 0;      // 'r' registry, 'i' INI, 'j' JSON, 'e' EEPROM, 0 none
    bool bTempTint = true;
    bool bAe = true;
    bool bUpdateFw = false;
    bool bQzv = false;
    bool& bHiddenMode = bQzv;
    // Flags of the camera instance kept here (not persisted); set from host threads while the
    // frame path reads them.
    std::atomic<bool> bRaw{false};
    std::atomic<bool> bAux{true};

    struct ReadRule;

private:
    void openBacking();
    bool readValue(const std::string& key, const ReadRule& rule, std::int64_t& found);
    template <class T>
    T readOr(const std::string& key, const ReadRule& rule, T def);
    bool treeValue(const std::string& key, std::int64_t& out, std::int64_t lo, std::int64_t hi) const;
    bool registryDword(const std::string& key, DWORD& out) const;
    void putText(const std::string& key, const std::string& text);
    std::string snapshotIni(bool& ok) const;

    mutable std::mutex lock_;  // guards tree_ and the load state
    std::mutex dumpLock_;      // serialises dumps; taken before lock_, never while holding it
    std::unique_ptr<boost::property_tree::ptree> tree_;
    os::RegistryKey hkey_;
    bool fileLoadFailed_ = false;  // an existing INI/JSON file did not load: never overwrite it
    // An EEPROM-backed store whose image was not read whole at open (a failed read, or no
    // load at all) never overwrites the image.
    bool eepromUnread_ = false;
};

// "x" + an even number of hex digits, or bare even-length hex; anything else gives no bytes.
std::vector<std::uint8_t> cfg_unhex(std::string_view text);

// The EEPROM image of an INI text: the 12-byte "CFBZ" header and the bzip2 stream; empty on failure.
std::vector<std::uint8_t> cfbz_pack(std::string_view text);

}  // namespace halvec
