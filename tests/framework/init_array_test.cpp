// The plug-in's load order is the one dynamic initialiser of the module: every
// other static is constant-initialised or made inside the function that owns
// it. A second initialiser would run in the linker's order of the object
// files, before or after the load order, so the test reads the built
// module's .init_array (ELF) and names every function in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The few parts of the 64-bit little-endian ELF format the test reads.
constexpr uint32_t kSectionSymbols = 2;     // SHT_SYMTAB
constexpr uint32_t kSectionRela = 4;        // SHT_RELA
constexpr uint32_t kSectionInitArray = 14;  // SHT_INIT_ARRAY
constexpr uint8_t kSymbolFunction = 2;      // STT_FUNC
// The relocations that make an entry the module's load address plus the
// addend: R_X86_64_RELATIVE and R_AARCH64_RELATIVE.
constexpr uint32_t kRelativeTypes[] = {8, 1027};

struct Section {
    uint32_t type = 0;
    uint64_t address = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
};

class ElfImage {
public:
    explicit ElfImage(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < 64 ||
            std::memcmp(bytes_.data(),
                        "\x7f"
                        "ELF",
                        4) != 0 ||
            bytes_[4] != 2 || bytes_[5] != 1) {
            error_ = "not a 64-bit little-endian ELF file";
            return;
        }
        const uint64_t table = read(0x28, 8);
        const uint64_t entrySize = read(0x3A, 2);
        const uint64_t count = read(0x3C, 2);
        for (uint64_t i = 0; i < count && error_.empty(); ++i) {
            const uint64_t at = table + i * entrySize;
            Section section;
            section.type = static_cast<uint32_t>(read(at + 4, 4));
            section.address = read(at + 16, 8);
            section.offset = read(at + 24, 8);
            section.size = read(at + 32, 8);
            section.link = static_cast<uint32_t>(read(at + 40, 4));
            sections_.push_back(section);
        }
    }

    const std::string& error() const { return error_; }

    /// The functions .init_array calls, in its order, by name ("?ADDRESS"
    /// for one the symbol table does not name).
    std::vector<std::string> initialisers() {
        const Section* array = find(kSectionInitArray);
        if (!array) return {};
        std::map<uint64_t, uint64_t> relocated;  // entry address -> target
        for (const Section& rela : sections_) {
            if (rela.type != kSectionRela) continue;
            for (uint64_t at = rela.offset; at + 24 <= rela.offset + rela.size; at += 24) {
                const uint64_t where = read(at, 8);
                const uint32_t type = static_cast<uint32_t>(read(at + 8, 4));
                if (std::find(std::begin(kRelativeTypes), std::end(kRelativeTypes), type) != std::end(kRelativeTypes))
                    relocated[where] = read(at + 16, 8);
            }
        }
        const std::map<uint64_t, std::string> names = functionNames();
        std::vector<std::string> found;
        for (uint64_t i = 0; i + 8 <= array->size; i += 8) {
            const auto entry = relocated.find(array->address + i);
            const uint64_t target = entry != relocated.end() ? entry->second : read(array->offset + i, 8);
            const auto name = names.find(target);
            std::ostringstream unnamed;
            unnamed << "?0x" << std::hex << target;
            found.push_back(name != names.end() ? name->second : unnamed.str());
        }
        return found;
    }

    bool hasSymbolTable() const { return find(kSectionSymbols) != nullptr; }

private:
    uint64_t read(uint64_t at, unsigned width) {
        if (at + width > bytes_.size()) {
            error_ = "the file ends inside a header or table";
            return 0;
        }
        uint64_t value = 0;
        for (unsigned k = 0; k < width; ++k)
            value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes_[at + k])) << (8 * k);
        return value;
    }

    const Section* find(uint32_t type) const {
        for (const Section& section : sections_)
            if (section.type == type) return &section;
        return nullptr;
    }

    std::map<uint64_t, std::string> functionNames() {
        std::map<uint64_t, std::string> names;
        const Section* symbols = find(kSectionSymbols);
        if (!symbols || symbols->link >= sections_.size()) return names;
        const Section strings = sections_[symbols->link];
        for (uint64_t at = symbols->offset; at + 24 <= symbols->offset + symbols->size; at += 24) {
            if ((read(at + 4, 1) & 0xF) != kSymbolFunction) continue;
            const uint64_t name = strings.offset + read(at, 4);
            const uint64_t value = read(at + 8, 8);
            if (name >= bytes_.size()) continue;
            names.emplace(value, std::string(bytes_.data() + name));
        }
        return names;
    }

    std::vector<char> bytes_;
    std::vector<Section> sections_;
    std::string error_;
};

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

// Entries that are not the plug-in's statics: the C runtime's own, which
// registers the module's unwind tables; the compiler runtime's probe of the
// processor, which the coder's choice of SSE2 or AVX2 reads (it depends on
// nothing of ours, and is asked again where it is read); and in a sanitizer
// build the instrumentation's, one per object file, which registers its
// globals.
bool notOurs(const std::string& name) {
    if (name == "frame_dummy" || name == "__cpu_indicator_init") return true;
    return sanitized() && (name.rfind("_sub_I_00099_", 0) == 0 || name == "asan.module_ctor");
}

TEST(InitArray, TheLoadOrderIsThePluginsOnlyDynamicInitialiser) {
    ElfImage image(KOR_PLUGIN_PATH);
    ASSERT_EQ(image.error(), "") << KOR_PLUGIN_PATH;
    ASSERT_TRUE(image.hasSymbolTable()) << KOR_PLUGIN_PATH
                                        << " has no symbol table, so its initialisers cannot be named";
    const std::vector<std::string> all = image.initialisers();
    ASSERT_FALSE(all.empty()) << "no .init_array at all: the load order would never run";
    std::vector<std::string> ours;
    for (const std::string& name : all)
        if (!notOurs(name)) ours.push_back(name);
    std::string listed;
    for (const std::string& name : all) listed += "\n  " + name;
    EXPECT_EQ(ours, std::vector<std::string>{"_GLOBAL__sub_I_loadorder.cpp"})
        << "the module's .init_array:" << listed
        << "\na static with a constructor or a non-constant initialiser outside "
           "src/framework/loadorder.cpp belongs inside the function that owns it";
}

}  // namespace
