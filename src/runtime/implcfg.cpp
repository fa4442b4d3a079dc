#include "runtime/implcfg.h"

#include <bzlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "runtime/cfbz_header.h"
#include "runtime/log.h"
#include "runtime/runtime_platform.h"

namespace halvec {

namespace pt = boost::property_tree;

namespace {

// Longest open string taken, in bytes of narrow text (the rest is cut).
constexpr std::size_t kOpenStringLimit = 4095;
// Upper limit of the fraction keys (units of 1e-7, so 1.0).
constexpr std::int32_t kFractionMax = 10000000;
// bzip2 settings of the image: largest block, quiet, the library's default work factor.
constexpr int kBzBlockSize = 9;
constexpr int kBzVerbosity = 0;
constexpr int kBzWorkFactor = 30;

std::string utf16ToUtf8(const char16_t* s, std::size_t limit)
{
    std::string out;
    for (; s && *s; ++s) {
        std::uint32_t c = *s;
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(s[1]) - 0xDC00);
            ++s;
        }
        char buf[4];
        std::size_t n;
        if (c < 0x80) {
            buf[0] = static_cast<char>(c);
            n = 1;
        } else if (c < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (c & 0x3F));
            n = 4;
        }
        if (out.size() + n > limit)
            break;  // cut whole characters only
        out.append(buf, n);
    }
    return out;
}

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// A whole decimal integer (optional sign, surrounding blanks allowed) within [lo, hi].
bool parseInteger(const std::string& text, std::int64_t& out, std::int64_t lo, std::int64_t hi)
{
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    if (b < e && text[b] == '+')
        ++b;
    std::int64_t v = 0;
    const auto r = std::from_chars(text.data() + b, text.data() + e, v);
    if (b == e || r.ec != std::errc() || r.ptr != text.data() + e || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

template <class T>
std::string decimal(T v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::int64_t clampTo(std::int64_t v, std::int64_t min, std::int64_t max)
{
    if (v < min)
        v = min;
    if (v > max)
        v = max;
    return v;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes "x" + hex or bare hex; false for text that is not hex ("x" alone is the empty string).
bool unhex(std::string_view text, std::vector<std::uint8_t>& out)
{
    out.clear();
    if (!text.empty() && text[0] == 'x')
        text.remove_prefix(1);
    if (text.size() % 2)
        return false;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            out.clear();
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::string hexText(const void* bytes, std::size_t length)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(1 + 2 * length);
    text += 'x';
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[p[i] >> 4];
        text += kDigits[p[i] & 0xF];
    }
    return text;
}

// The dump's reading of a text as a DWORD: unsigned decimal, a leading minus wraps.
bool dwordText(const std::string& text, DWORD& out)
{
    std::int64_t v;
    if (!parseInteger(text, v, -static_cast<std::int64_t>(0xFFFFFFFFu), 0xFFFFFFFFu))
        return false;
    out = static_cast<DWORD>(static_cast<std::uint64_t>(v));
    return true;
}

bool isJsonName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = name.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".json";
}

// The JSON reader, the tree's copy, its writer and its destructor all recurse once per level of
// nesting, so a deeply nested file would overflow the stack of whichever thread opens the store
// (host threads may have 1 MB). The store's own files are flat; a file nested deeper than this is
// refused before it is parsed.
constexpr std::size_t kJsonDepthLimit = 64;

// True when no object or array of the JSON text lies deeper than limit levels (brackets inside
// strings do not count). The text need not be valid: the reader judges that.
bool jsonDepthWithin(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > limit)
                return false;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return true;
}

void readJsonBounded(std::istream& in, pt::ptree& tree, const std::string& name)
{
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    if (!jsonDepthWithin(text, kJsonDepthLimit))
        throw std::runtime_error(name + ": nested deeper than " + decimal(kJsonDepthLimit) + " levels");
    std::istringstream parsed(text);
    pt::read_json(parsed, tree);
}

void writeTreeFile(const std::string& path, const pt::ptree& tree, bool json)
{
    std::ofstream out(utf8Path(path), std::ios::out | std::ios::trunc);
    if (!out)
        throw std::runtime_error(path + ": cannot open file");
    if (json)
        pt::write_json(out, tree);
    else
        pt::write_ini(out, tree);
    out.flush();
    if (!out)
        throw std::runtime_error(path + ": write error");
}

}  // namespace

std::vector<std::uint8_t> cfg_unhex(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    unhex(text, bytes);
    return bytes;
}

std::vector<std::uint8_t> cfbz_pack(std::string_view text)
{
    const auto n = static_cast<std::uint32_t>(text.size());
    unsigned int capacity = n * 11u / 10u + 1024u;
    std::vector<std::uint8_t> image(sizeof(CfbzHeader) + capacity);
    std::vector<char> src(text.begin(), text.end());
    const int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(image.data() + sizeof(CfbzHeader)), &capacity,
                                            src.data(), n, kBzBlockSize, kBzVerbosity, kBzWorkFactor);
    if (rc != BZ_OK)
        return {};
    cfbzWriteHeader(image.data(), capacity, n);
    image.resize(sizeof(CfbzHeader) + capacity);
    return image;
}

Implcfg::Implcfg(const char16_t* modelName, const char16_t* openParams) : model(modelName)
{
    if (openParams && *openParams) {
        parse(openParams);
        if (!bUpdateFw)
            openBacking();
    }
}

Implcfg::~Implcfg() = default;

std::unique_ptr<Implcfg> Implcfg::inMemory(const char16_t* modelName)
{
    auto cfg = std::make_unique<Implcfg>(modelName, nullptr);
    cfg->tree_ = std::make_unique<pt::ptree>();
    return cfg;
}

void Implcfg::parse(const char16_t* openParams)
{
    const std::string text = utf16ToUtf8(openParams, kOpenStringLimit);
    for (const std::string& token : split(text, ';')) {
        const std::vector<std::string> parts = split(token, '=');
        if (parts.size() > 2)
            continue;
        const std::string& name = parts[0];
        if (name == "eeprom" || name == "ini" || name == "json" || name == "registry") {
            kind = name[0];
            if (parts.size() == 2)
                value = parts[1];
            if (logDebugOn())
                log_print("%s: %c, %s", "parse", kind, value.c_str());
            continue;
        }
        if (parts.size() != 2)
            continue;
        const std::string& arg = parts[1];
        if (name == "wb") {
            if (arg == "temptint")
                bTempTint = true;
            else if (arg == "rgb")
                bTempTint = false;
            if (logDebugOn())
                log_print("%s: temptint = %s", "parse", bTempTint ? "true" : "false");
        } else if (name == "ae") {
            if (arg == "false")
                bAe = false;
        } else if (name == "updatefw") {
            bUpdateFw = true;
        } else if (name == "qzv") {
            bQzv = true;
        }
    }
}

void Implcfg::openBacking()
{
    if (kind == 'e' || kind == 'i' || kind == 'j' || kind == 'r') {
        if (logDebugOn())
            log_print("%s: %c, %s", "Implcfg", kind, value.c_str());
    }
    switch (kind) {
    case 'e':
        tree_ = std::make_unique<pt::ptree>();
        eepromUnread_ = true;  // until init has read what the camera holds
        if (eepromAddress() < 0 && logErrorOn())
            log_print("%s: negative eeprom address refused, %s", "Implcfg", value.c_str());
        return;
    case 'i':
    case 'j': {
        if (value.empty())
            return;
        tree_ = std::make_unique<pt::ptree>();
        // A file that is not there yet is created by the first dump; one that is there but does
        // not load is the user's, and is never overwritten by a tree of defaults.
        const bool exists = fileExists(value);
        try {
            std::ifstream in(utf8Path(value));
            if (!in)
                throw std::runtime_error(value + ": cannot open file");
            if (kind == 'i')
                pt::read_ini(in, *tree_);
            else
                readJsonBounded(in, *tree_, value);
        } catch (const std::exception& ex) {
            if (logDebugOn())
                log_print("%s: ex = %s, %c, %s", "Implcfg", ex.what(), kind, value.c_str());
            tree_->clear();
            fileLoadFailed_ = exists;
        }
        return;
    }
    case 'r': {
        std::string subkey = value;
        if (subkey.empty()) {
            const std::string name = utf16ToUtf8(model, std::string::npos);
            subkey = std::string("Software\\") + "Korvanta" + "\\" + "dshow" + "\\" + name;
        }
        if (hkey_.open(os::Hive::CurrentUser, subkey, true, true) == ERROR_SUCCESS)
            tree_ = std::make_unique<pt::ptree>();
        return;
    }
    default:
        return;
    }
}

bool Implcfg::hasTree() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return tree_ != nullptr;
}

std::int32_t Implcfg::eepromAddress() const
{
    // atol: optional blanks and sign, then leading digits; a value past 32 bits saturates.
    std::size_t i = 0;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    std::int64_t v = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        v = v * 10 + (value[i] - '0');
        if (v > std::numeric_limits<std::int32_t>::max())
            return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

bool Implcfg::treeValue(const std::string& key, std::int64_t& out, std::int64_t lo, std::int64_t hi) const
{
    const auto it = tree_->find(key);
    if (it == tree_->not_found())
        return false;
    return parseInteger(it->second.data(), out, lo, hi);
}

bool Implcfg::registryDword(const std::string& key, DWORD& out) const
{
    return hkey_.isOpen() && hkey_.queryDword(key, out) == ERROR_SUCCESS;
}

void Implcfg::putText(const std::string& key, const std::string& text)
{
    const auto it = tree_->find(key);
    if (it != tree_->not_found())
        it->second.data() = text;
    else
        tree_->push_back(pt::ptree::value_type(key, pt::ptree(text)));
}

// How a getter reads: the type's own range, whether a registry DWORD is signed, and the clamp.
struct Implcfg::ReadRule {
    std::int64_t typeMin, typeMax;
    bool registrySigned;
    bool clamp;
    std::int64_t min, max;
};

namespace {

template <class T>
Implcfg::ReadRule ruleFor(bool clamp, std::int64_t min, std::int64_t max)
{
    return Implcfg::ReadRule{std::numeric_limits<T>::min(),
                             std::numeric_limits<T>::max(),
                             std::numeric_limits<T>::is_signed,
                             clamp,
                             min,
                             max};
}

}  // namespace

// The shared path of the typed getters: the tree, else the registry's DWORD, which is clamped in
// 32 bits before it is narrowed to the getter's type, and cached. Called under lock_.
bool Implcfg::readValue(const std::string& key, const ReadRule& rule, std::int64_t& found)
{
    if (!tree_)
        return false;
    try {
        std::int64_t v;
        if (treeValue(key, v, rule.typeMin, rule.typeMax)) {
            found = rule.clamp ? clampTo(v, rule.min, rule.max) : v;
            return true;
        }
        DWORD d;
        if (registryDword(key, d)) {
            v = rule.registrySigned ? static_cast<std::int32_t>(d) : static_cast<std::int64_t>(d);
            v = rule.clamp ? clampTo(v, rule.min, rule.max) : clampTo(v, rule.typeMin, rule.typeMax);
            putText(key, decimal(v));
            found = v;
            return true;
        }
    } catch (...) {
    }
    return false;
}

template <class T>
T Implcfg::readOr(const std::string& key, const ReadRule& rule, T def)
{
    std::int64_t found;
    return readValue(key, rule, found) ? static_cast<T>(found) : def;
}

std::uint8_t Implcfg::get_uchar(const std::string& key, std::uint8_t def, std::uint8_t min, std::uint8_t max)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::uint8_t>(true, min, max);
    return readOr<std::uint8_t>(key, rule, def);
}

std::uint16_t Implcfg::get_ushort(const std::string& key, std::uint16_t def, std::uint16_t min, std::uint16_t max)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::uint16_t>(true, min, max);
    return readOr<std::uint16_t>(key, rule, def);
}

std::uint32_t Implcfg::get_uint(const std::string& key, std::uint32_t def, std::uint32_t min, std::uint32_t max)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::uint32_t>(true, min, max);
    return readOr<std::uint32_t>(key, rule, def);
}

std::uint32_t Implcfg::get_ulong(const std::string& key, std::uint32_t def, std::uint32_t min, std::uint32_t max)
{
    return get_uint(key, def, min, max);
}

std::int32_t Implcfg::get_int(const std::string& key, std::int32_t def, std::int32_t min, std::int32_t max)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::int32_t>(true, min, max);
    return readOr<std::int32_t>(key, rule, def);
}

std::int16_t Implcfg::get_heat(std::int16_t def, std::int16_t max)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Negative values read as 0 first, then values above max as max (also for a negative max).
    ReadRule rule = ruleFor<std::int16_t>(false, 0, 0);
    std::int64_t v;
    if (!readValue("Heat", rule, v))
        return def;
    if (v < 0)
        v = 0;
    if (v > max)
        v = max;
    // The cached text follows the value handed out.
    if (tree_)
        putText("Heat", decimal(v));
    return static_cast<std::int16_t>(v);
}

std::uint8_t Implcfg::read_uchar(const std::string& key)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::uint8_t>(false, 0, 0);
    return readOr<std::uint8_t>(key, rule, 0);
}

std::uint32_t Implcfg::read_uint(const std::string& key, std::uint32_t def)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::uint32_t>(false, 0, 0);
    return readOr<std::uint32_t>(key, rule, def);
}

std::int32_t Implcfg::read_int(const std::string& key, std::int32_t def)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::int32_t>(false, 0, 0);
    return readOr<std::int32_t>(key, rule, def);
}

std::int32_t Implcfg::read_long(const std::string& key, std::int32_t def)
{
    std::lock_guard<std::mutex> guard(lock_);
    const ReadRule rule = ruleFor<std::int32_t>(true, 0, kFractionMax);
    return readOr<std::int32_t>(key, rule, def);
}

bool Implcfg::try_get_uint(const std::string& key, std::uint32_t& out, std::uint32_t min, std::uint32_t max)
{
    std::lock_guard<std::mutex> guard(lock_);
    // Read without a clamp, so an out-of-range registry value is cached (and dumped) as it is.
    const ReadRule rule = ruleFor<std::uint32_t>(false, 0, 0);
    std::int64_t v;
    if (!readValue(key, rule, v))
        return false;
    if (v < min || v > max)
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

void Implcfg::put_uchar(const std::string& key, std::uint8_t v)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (tree_)
        putText(key, decimal(static_cast<unsigned>(v)));
}

void Implcfg::put_ushort(const std::string& key, std::uint16_t v)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (tree_)
        putText(key, decimal(static_cast<unsigned>(v)));
}

void Implcfg::put_uint(const std::string& key, std::uint32_t v)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (tree_)
        putText(key, decimal(v));
}

void Implcfg::put_ulong(const std::string& key, std::uint32_t v) { put_uint(key, v); }

void Implcfg::put_int(const std::string& key, std::int32_t v)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (tree_)
        putText(key, decimal(v));
}

void Implcfg::put_long(const std::string& key, std::int32_t v) { put_int(key, v); }

void Implcfg::put_precise(std::uint32_t v, std::uint32_t index, bool wide)
{
    put_uint(std::string("Precise") + (wide ? "A" : "B") + decimal(index), v);
}

void Implcfg::put_level_range(std::uint16_t mode, const std::uint16_t* low, const std::uint16_t* high)
{
    put_ushort("LevelRange", mode);
    if (!low || !high)
        return;
    // Each level keeps its own byte: a level above 255 must not spill into its neighbour.
    const auto pack = [](const std::uint16_t* l) {
        std::uint32_t packed = 0;
        for (int i = 3; i >= 0; --i)
            packed = (packed << 8) | (l[i] & 0xFFu);
        return static_cast<std::int32_t>(packed);
    };
    put_int("LevelRangeLow", pack(low));
    put_int("LevelRangeHigh", pack(high));
}

void Implcfg::put_binary(const std::string& key, const void* bytes, std::size_t length)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (tree_)
        putText(key, hexText(bytes, bytes ? length : 0));
}

std::vector<std::uint8_t> Implcfg::get_binary(const std::string& key)
{
    std::vector<std::uint8_t> out;
    get_binary(key, out);
    return out;
}

void Implcfg::get_binary(const std::string& key, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::lock_guard<std::mutex> guard(lock_);
    if (!tree_)
        return;
    try {
        const auto it = tree_->find(key);
        if (it != tree_->not_found()) {
            unhex(it->second.data(), out);
            return;
        }
        os::RegValue v;
        if (hkey_.isOpen() && hkey_.queryValue(key, v) == ERROR_SUCCESS) {
            out = v.data;
            putText(key, hexText(out.data(), out.size()));
        }
    } catch (...) {
        out.clear();
    }
}

std::string Implcfg::snapshotIni(bool& ok) const
{
    ok = false;
    std::lock_guard<std::mutex> guard(lock_);
    std::ostringstream text;
    pt::write_ini(text, *tree_);
    ok = true;
    return text.str();
}

HRESULT Implcfg::dump(IUserEeprom* camera)
{
    if (logDebugOn())
        log_print("%s: %c, %s", "dump", kind, value.c_str());
    std::unique_ptr<pt::ptree> copy;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!tree_)
            return E_INVALIDARG;
        if (kind != 'e' && !hkey_.isOpen())
            copy = std::make_unique<pt::ptree>(*tree_);
    }
    if (kind == 'e')
        return dump_to_eeprom(camera);
    if (hkey_.isOpen())
        return dump_to_registry();
    if (value.empty() || (kind != 'i' && kind != 'j'))
        return E_INVALIDARG;
    std::lock_guard<std::mutex> dumping(dumpLock_);
    if (fileLoadFailed_) {
        if (logErrorOn())
            log_print("%s: %s did not load, kept as it is", "dump", value.c_str());
        return E_FAIL;
    }
    try {
        writeTreeFile(value, *copy, kind == 'j');
    } catch (const std::exception& ex) {
        if (logDebugOn())
            log_print("%s: ex = %s", "dump", ex.what());
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT Implcfg::dump_to_file(const std::string& name)
{
    if (logDebugOn())
        log_print("%s: %s", "dump_to_file", name.c_str());
    std::unique_ptr<pt::ptree> copy;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!tree_)
            return E_INVALIDARG;
        copy = std::make_unique<pt::ptree>(*tree_);
    }
    std::lock_guard<std::mutex> dumping(dumpLock_);
    try {
        writeTreeFile(name, *copy, isJsonName(name));
    } catch (const std::exception& ex) {
        if (logDebugOn())
            log_print("%s: ex = %s", "dump_to_file", ex.what());
        return E_FAIL;
    }
    return S_OK;
}

HRESULT Implcfg::dump_to_registry()
{
    std::vector<std::pair<std::string, std::string>> entries;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!tree_ || !hkey_.isOpen())
            return E_INVALIDARG;
        for (const auto& entry : *tree_)
            if (!entry.second.data().empty())
                entries.emplace_back(entry.first, entry.second.data());
    }
    std::lock_guard<std::mutex> dumping(dumpLock_);
    HRESULT result = S_OK;
    for (const auto& [key, text] : entries) {
        LONG rc = ERROR_SUCCESS;
        if (text[0] == 'x') {
            std::vector<std::uint8_t> bytes;
            if (!unhex(text, bytes)) {
                // Writing it would wipe the stored value with an empty one.
                if (logErrorOn())
                    log_print("%s: %s is not hex, not written", "dump_to_registry", key.c_str());
                if (result == S_OK)
                    result = E_INVALIDARG;
                continue;
            }
            rc = hkey_.setBinary(key, bytes.data(), bytes.size());
        } else {
            DWORD d;
            if (!dwordText(text, d))
                continue;
            rc = hkey_.setDword(key, d);
        }
        if (rc != ERROR_SUCCESS) {
            if (logErrorOn())
                log_print("%s: %s, rc = %ld", "dump_to_registry", key.c_str(), static_cast<long>(rc));
            if (result == S_OK)
                result = HRESULT_FROM_WIN32(rc);
        }
    }
    return result;
}

HRESULT Implcfg::dump_to_eeprom(IUserEeprom* camera)
{
    std::string text;
    {
        bool ok = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!tree_)
                return E_INVALIDARG;
        }
        try {
            text = snapshotIni(ok);
        } catch (const std::exception& ex) {
            if (logDebugOn())
                log_print("%s: ex = %s", "dump_to_eeprom", ex.what());
            text.clear();
        }
    }
    if (text.empty())
        return E_FAIL;
    std::lock_guard<std::mutex> dumping(dumpLock_);
    const std::int32_t address = eepromAddress();
    if (address < 0) {
        if (logErrorOn())
            log_print("%s: negative address %d refused", "dump_to_eeprom", address);
        return E_INVALIDARG;
    }
    if (kind == 'e' && eepromUnread_) {
        // The stored image could not be read at open: it is not replaced by this session's tree.
        if (logErrorOn())
            log_print("%s: image unread at open, kept as it is", "dump_to_eeprom");
        return E_FAIL;
    }
    if (!camera)
        return E_POINTER;
    const std::vector<std::uint8_t> image = cfbz_pack(text);
    if (image.empty())
        return E_FAIL;
    const std::size_t packed = image.size() - sizeof(CfbzHeader);
    if (text.size() >= kCfbzSizeLimit || packed >= kCfbzSizeLimit ||
        static_cast<std::uint64_t>(address) + image.size() > kUserEepromSize) {
        if (logErrorOn())
            log_print("%s: image of %u bytes does not fit at %d", "dump_to_eeprom", static_cast<unsigned>(image.size()),
                      address);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    const auto length = static_cast<std::uint32_t>(image.size());
    const HRESULT r = camera->EepromWrite(address, image.data(), length);
    if (r == static_cast<HRESULT>(length))
        return S_OK;
    if (logErrorOn())
        log_print("%s: wrote %d of %u bytes", "dump_to_eeprom", static_cast<int>(r), length);
    return FAILED(r) ? r : E_FAIL;
}

void Implcfg::init(IUserEeprom* camera)
{
    if (logDebugOn())
        log_print("%s: %c, %s", "init", kind, value.c_str());
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!tree_ || kind != 'e')
            return;
    }
    std::lock_guard<std::mutex> dumping(dumpLock_);
    const std::int32_t address = eepromAddress();
    if (address < 0 || !camera)
        return;
    eepromUnread_ = false;
    std::uint8_t header[sizeof(CfbzHeader)] = {};
    if (camera->EepromRead(address, header, sizeof header) != static_cast<HRESULT>(sizeof header)) {
        eepromUnread_ = true;
        return;
    }
    const CfbzHeader h = cfbzReadHeader(header);
    if (std::memcmp(h.magic, kCfbzMagic, 4) != 0 || h.packedSize == 0 || h.rawSize == 0 ||
        h.packedSize >= kCfbzSizeLimit || h.rawSize >= kCfbzSizeLimit)
        return;  // no image: the first dump writes one
    std::vector<char> packed(h.packedSize, 0);
    if (camera->EepromRead(address + static_cast<std::int32_t>(sizeof header), packed.data(), h.packedSize) !=
        static_cast<HRESULT>(h.packedSize)) {
        eepromUnread_ = true;
        return;
    }
    std::string text(h.rawSize, '\0');
    unsigned int length = h.rawSize;
    if (BZ2_bzBuffToBuffDecompress(text.data(), &length, packed.data(), h.packedSize, 0, kBzVerbosity) != BZ_OK ||
        length != h.rawSize)
        return;  // damaged image: defaults, and the next dump replaces it
    std::lock_guard<std::mutex> guard(lock_);
    try {
        std::istringstream in(text);
        pt::read_ini(in, *tree_);
    } catch (const std::exception& ex) {
        if (logDebugOn())
            log_print("%s: ex = %s, %c, %s", "init", ex.what(), kind, value.c_str());
        tree_->clear();
    }
}

}  // namespace halvec
