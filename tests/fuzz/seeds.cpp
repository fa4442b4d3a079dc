// Writes the starting corpus of every fuzz target from the project's own pieces: stores dumped
// by the store itself, preset images built by the preset code (and the older versions in their
// frame), the shipped language tables, factory blocks as the simulated camera builds them,
// correction files in the exported layout, and camera answers and datagrams in the targets'
// script forms.
//
// Usage: halvec_fuzz_seeds <corpus dir> <language table dir>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/correction_files.h"
#include "runtime/implcfg.h"
#include "sim/factory_block.h"
#include "preset/pgt_file.h"

using namespace halvec;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Set once in main before any seeding function runs. seed() and storeSeeds() both build their
// paths from it.
fs::path g_root;

// Writes one corpus file at root/target/name. The target folder is made on demand and an existing
// file is truncated, so a second run replaces the seeds. Two seeds with the same target and name
// would leave only the later one, which is why looped callers put a number into the name.
void seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const fs::path dir = g_root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A file that cannot be opened gives an empty result, because the iterator over its buffer starts
// at the end.
Bytes readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Appends the low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A store with values of every kind the cameras keep, as the store writes it in each format.
std::unique_ptr<Implcfg> sampleStore()
{
    auto cfg = Implcfg::inMemory(u"Fuzz Cam");
    cfg->put_uint("k", 1);
    cfg->put_uint("Expo", 10000);
    cfg->put_int("Heat", -3);
    cfg->put_long("AeRect", 2500000);
    cfg->put_precise(120, 3, true);
    const std::uint16_t low[4] = {1, 2, 3, 4}, high[4] = {250, 251, 252, 253};
    cfg->put_level_range(1, low, high);
    const std::uint8_t bytes[] = {0x0a, 0xff, 0x00, 0x7f};
    cfg->put_binary("roi0", bytes, sizeof bytes);
    // A binary entry of length zero, so the dumps also hold a key without data.
    cfg->put_binary("pgt", nullptr, 0);
    return cfg;
}

void storeSeeds()
{
    auto cfg = sampleStore();
    // Only a prefix. The loop appends ".ini" and ".json", so the scratch files lie directly in the
    // corpus root beside the target folders, and each is removed once it has been read back.
    const fs::path scratch = g_root / "store-scratch";
    for (const char* kind : {"ini", "json"}) {
        const std::string file = scratch.string() + "." + kind;
        // The call passes nothing but the path, so the extension is all that differs between the
        // two dumps.
        cfg->dump_to_file(file);
        seed(std::string("implcfg_") + kind + "_fuzz", "store", readFile(file));
        fs::remove(file);
    }
    seed("implcfg_ini_fuzz", "sections", text("[a]\nk=1\n[b]\nk=x0aff\n"));
    seed("implcfg_json_fuzz", "nested",
         text("{\"k\": 1, \"d\": {\"a\": [1, 2, {\"b\": \"x0a\"}]}, \"s\": \"\\u00e4\"}"));

    // Registry values: {type, name length, name, data length, data}.
    Bytes reg;
    // Both lengths take one byte, so a name or its data may have at most 255 bytes; a longer one
    // would store a wrapped length in front of all its bytes. The first call below appends 04 01
    // 'k' 04 07 00 00 00.
    auto value = [&](std::uint8_t type, const std::string& name, const Bytes& data) {
        reg.push_back(type);
        reg.push_back(static_cast<std::uint8_t>(name.size()));
        reg.insert(reg.end(), name.begin(), name.end());
        reg.push_back(static_cast<std::uint8_t>(data.size()));
        reg.insert(reg.end(), data.begin(), data.end());
    };
    value(4, "k", {7, 0, 0, 0});
    // Read with the low byte first, this is 0x00011170, or 70000.
    value(4, "Expo", {0x70, 0x11, 0x01, 0x00});
    value(3, "pgt", {1, 2, 3});
    value(1, "Heat", text("12"));
    // The same type as "k" and "Expo", but with three bytes of data instead of four.
    value(4, "roi0", {1, 2, 3});
    seed("implcfg_registry_fuzz", "values", reg);

    std::string ini;
    {
        // The loop above removed its INI file, so the store is dumped once more to get the text
        // for the packed seeds.
        const std::string file = scratch.string() + ".ini";
        cfg->dump_to_file(file);
        const Bytes b = readFile(file);
        ini.assign(b.begin(), b.end());
        fs::remove(file);
    }
    // Flags 0: an EEPROM image as the store packs it; flags 1: INI text the target packs.
    Bytes image = cfbz_pack(ini);
    image.insert(image.begin(), std::uint8_t{0});
    seed("implcfg_cfbz_fuzz", "image", image);
    // Keeps the flag byte and the first 12 bytes of the packed image, dropping what follows.
    image.resize(1 + 12);
    seed("implcfg_cfbz_fuzz", "header-only", image);
    Bytes packed = text(ini);
    packed.insert(packed.begin(), std::uint8_t{1});
    seed("implcfg_cfbz_fuzz", "text", packed);
}

void presetSeeds()
{
    const std::u16string listName = u"VorkelA1 (USB2.0)";
    std::vector<PresetRecord> records(2);
    // Clears padding as well as fields, so no stray memory reaches the image, and the settings not
    // assigned below are zero.
    std::memset(records.data(), 0, records.size() * sizeof(PresetRecord));
    // The sizes count bytes and include the terminator: "default" is 8 units of 2 bytes, "night"
    // is 6.
    std::memcpy(records[0].name, u"default", 16);
    std::memcpy(records[1].name, u"night", 12);
    records[1].settings[1] = 120;
    // Covers neither of the two low flag bits, the low one alone, and both.
    for (std::uint8_t flags : {0, 1, 3}) {
        Bytes image = PgtBuild(records, listName.c_str());
        image.insert(image.begin(), flags);
        seed("pgt_fuzz", "current-" + std::to_string(flags), image);
    }
    // The older versions: magic, a 32-unit name block, records of the version's size, CRC.
    struct Old {
        std::uint64_t magic[2];
        std::size_t recordSize;
    } const olds[] = {
        {{0x496d5a1046df005eull, 0x2d7400dc6e3ddba8ull}, 376}, {{0x45e2d235b510fc6aull, 0x157f39ebe5e5e485ull}, 384},
        {{0x41002ca5f3ea2626ull, 0x577dca9a3305b488ull}, 392}, {{0x4bd8f63fdaa4ff31ull, 0x161409b3dd0a3f80ull}, 400},
        {{0x47534f0133a78603ull, 0xafb193b78279ff8cull}, 400}, {{0x4e55d0f37b7df5c5ull, 0x88b2ee97adb874bbull}, 416},
        {{0x4012517aae84a8cdull, 0x2532a4cae7801285ull}, 432}, {{0x4d852d7c958dec2aull, 0x5d45c1cb01b7b5b4ull}, 440},
        {{0x4d3863a4ffadeb38ull, 0xcb329d46bd1d1489ull}, 448}, {{0x4bf4db59e921124dull, 0x5601af45833b7380ull}, 456},
        {{0x451c291b475e4fbfull, 0xa8afad264fbcf38aull}, 456}, {{0x4b4e1de1c64206b8ull, 0x4bc035f7d528249aull}, 464},
        {{0x4a6f504ce62eb917ull, 0x5806cd6c22c123b9ull}, 464},
    };
    for (const Old& old : olds) {
        // The sum follows the layout: 16 bytes of magic, 64 of name, the record and 4 of CRC. For
        // the first version that is 16 + 64 + 376 + 4 = 460. Zero filling also ends the names
        // copied in below.
        Bytes image(16 + 64 + old.recordSize + 4, 0);
        std::memcpy(image.data(), old.magic, 16);
        std::memcpy(image.data() + 16, listName.data(), 2 * listName.size());
        // Offset 80 is the start of the record, just behind the magic and the name block. The 6
        // bytes are three units without a terminator; the zero fill supplies it.
        std::memcpy(image.data() + 80, u"old", 6);
        image.insert(image.begin(), std::uint8_t{3});  // CRC fixed by the target, name its own
        // Record sizes 400, 456 and 464 each occur twice, so the size alone would make one seed
        // overwrite another. The low byte of the first magic word tells them apart, as in v400-49
        // (0x31) and v400-3 (0x03).
        seed("pgt_fuzz", "v" + std::to_string(old.recordSize) + "-" + std::to_string(old.magic[0] & 0xFF), image);
    }
}

// Looks only at the top level of the folder and skips other extensions. A folder that cannot be
// read makes the iterator throw, which ends the run.
void tableSeeds(const fs::path& tables)
{
    for (const auto& entry : fs::directory_iterator(tables))
        if (entry.path().extension() == ".xml")
            seed("mui_table_fuzz", entry.path().filename().string(), readFile(entry.path()));
}

// Pairs of an English format and a translation, as the tables hold them.
void conversionSeeds()
{
    // Each translation keeps the conversions of its format in the same order and changes only the
    // text around them. The set includes widths and precisions taken from arguments, an escaped
    // percent sign and a 64-bit conversion.
    const char* const pairs[][2] = {
        {"%u Bits", "%u Bit"},
        {"The input value is out of range [%.1f, %.1f].", "Wert ausserhalb [%.1f; %.1f]."},
        {"%*d of %s", "%*d von %s"},
        {"100%% sure", "100 %% sicher"},
        {"%-*.*s|%I64d", "|%-*.*s %I64d"},
    };
    int n = 0;
    for (const auto& p : pairs) {
        Bytes b = text(p[0]);
        // A zero byte separates the two texts; neither can contain one, since both come from C
        // strings.
        b.push_back(0);
        const Bytes loc = text(p[1]);
        b.insert(b.end(), loc.begin(), loc.end());
        seed("mui_conversions_fuzz", "pair-" + std::to_string(n++), b);
    }
}

void defectSeeds()
{
    // Each inner list is one table of points. This one has coordinates above 255 on either axis;
    // the next has two tables, with points at 254 and 255, the top of the one-byte range.
    const std::vector<std::vector<sim::PixelPoint>> one = {{{10, 10}, {300, 2}, {5, 600}, {639, 479}}};
    const std::vector<std::vector<sim::PixelPoint>> two = {{{3, 4}}, {{1, 1}, {254, 255}, {255, 254}}};
    Bytes block = sim::FactoryBlock::build(one, sim::FactoryBlock::stampFor(0x1234));
    // The target's flag byte goes in front of the finished block, so the block's own content stays
    // as the builder made it.
    block.insert(block.begin(), std::uint8_t{0x02 | 0xF0});
    seed("defect_map_fuzz", "block-one", block);
    block = sim::FactoryBlock::build(two, "");
    block.insert(block.begin(), std::uint8_t{0x04 | 0x30});
    seed("defect_map_fuzz", "block-two", block);
    block = sim::FactoryBlock::empty();
    block.insert(block.begin(), std::uint8_t{0});
    seed("defect_map_fuzz", "empty", block);
    Bytes tables = sim::FactoryBlock::packTables(two);
    tables.insert(tables.begin(), std::uint8_t{0x03 | 0x04 | 0x50});  // packed by the target
    seed("defect_map_fuzz", "tables-two", tables);
}

// Writes eight files, a dark and a flat one for each form: the flag byte, 16 bytes of kind, width,
// height, depth, then the samples.
void correctionSeeds()
{
    constexpr std::uint32_t w = 16, h = 12;
    struct Form {
        std::uint8_t flags;  // the target's pipeline choice
        std::uint8_t depth;
        // darkSample is the number of bytes per dark value, 2 for the 12-bit form and 1 for the
        // 8-bit ones. Flat values take 4 bytes in every form.
        std::uint32_t planes, darkSample;
    } const forms[] = {{0 << 1, 8, 1, 1}, {1 << 1, 12, 1, 2}, {2 << 1, 8, 3, 1}, {3 << 1, 8, 1, 1}};
    for (const Form& f : forms)
        for (bool flat : {false, true}) {
            // The braces make a vector holding this one byte; parentheses would take the value as
            // a length.
            Bytes b{f.flags};
            const std::uint8_t* kind = flat ? kFlatFieldFileKind : kDarkFieldFileKind;
            b.insert(b.end(), kind, kind + 16);
            put32(b, w);
            put32(b, h);
            b.push_back(f.depth);
            const std::uint32_t sample = flat ? 4 : f.darkSample;
            // Three planes of 16 x 12 give 576 values, so 576 bytes of dark data or 2304 of flat
            // data. A flat value is 00 10 00 00, which is 0x1000 with the low byte first. Dark
            // values run 0 to 6 and repeat, with any second byte zero.
            for (std::uint32_t i = 0; i < f.planes * w * h; ++i)
                for (std::uint32_t k = 0; k < sample; ++k)
                    b.push_back(flat ? (k == 1 ? 0x10 : 0) : static_cast<std::uint8_t>(k == 0 ? i % 7 : 0));
            seed("correction_file_fuzz", std::string(flat ? "flat-" : "dark-") + std::to_string(f.flags), b);
        }
}

void cameraSeeds()
{
    // All choices 0: a camera that answers like one, its data from the front of the input.
    seed("usb_transport_fuzz", "zeros", Bytes(4096, 0));
    Bytes factory = sim::FactoryBlock::build({{{10, 10}, {20, 30}}}, sim::FactoryBlock::stampFor(7));
    // FuzzedDataProvider takes numbers from the end of the input and data blocks from the front.
    // The zero tail therefore keeps the choices at 0 while the factory block is handed out as
    // data.
    factory.resize(factory.size() + 2048, 0);
    seed("usb_transport_fuzz", "factory", factory);

    // Stream datagrams of a 4-packet frame, then an announce notice; parameters from the tail.
    Bytes d;
    // Each packet has a 16-byte header, holding the frame number 1, the packet's index and the
    // count 4, and then 100 bytes filled with the index plus one. The four packets make 464 bytes.
    for (std::uint32_t p = 0; p < 4; ++p) {
        Bytes pkt{'X', 'W', 0, 0};
        put32(pkt, 1);
        put32(pkt, p);
        put32(pkt, 4);
        pkt.resize(pkt.size() + 100, static_cast<std::uint8_t>(p + 1));
        d.insert(d.end(), pkt.begin(), pkt.end());
    }
    // The fourth byte sets the notice apart from the packets above, which have 0 there.
    Bytes notice{'X', 'W', 0, 'A'};
    put32(notice, 1);
    d.insert(d.end(), notice.begin(), notice.end());
    d.resize(d.size() + 48, 0x10);
    seed("net_engine_fuzz", "frame", d);

    Bytes answers;
    // The values 250 to 261 cross the one-byte limit: 255 is ff 00 00 00 and 256 is 00 01 00 00.
    for (int i = 0; i < 12; ++i)
        put32(answers, 250 + i);
    answers.resize(answers.size() + 64, 0x04);
    seed("net_answer_fuzz", "values", answers);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corpus dir> <language table dir>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    // Must come before storeSeeds(), whose dumps go straight into this folder and not through
    // seed().
    fs::create_directories(g_root);
    storeSeeds();
    presetSeeds();
    tableSeeds(argv[2]);
    conversionSeeds();
    defectSeeds();
    correctionSeeds();
    cameraSeeds();
    return 0;
}
