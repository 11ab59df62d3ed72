// The built module as the dynamic loader sees it: one exported symbol.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brix.h"

namespace {

// Names of the symbols the library defines and exports in its dynamic
// symbol table (global or weak binding, default or protected visibility).
std::vector<std::string> exportedSymbols(const char* path)
{
    // The whole file is read at once; a missing file gives an empty buffer, which then fails the
    // size check.
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> names;
    // Size, magic and 64-bit class are checked before any header field is read.
    if (bytes.size() < sizeof(Elf64_Ehdr) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0 ||
        bytes[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << path << " is not a 64-bit ELF file";
        return names;
    }
    Elf64_Ehdr header;
    // Copied rather than cast, so the byte buffer's alignment does not matter.
    std::memcpy(&header, bytes.data(), sizeof header);
    // Reads the i-th section header; it is called only after the bounds check on the section
    // table.
    auto section = [&](size_t i) {
        Elf64_Shdr s;
        std::memcpy(&s, bytes.data() + header.e_shoff + i * sizeof(Elf64_Shdr), sizeof s);
        return s;
    };
    if (header.e_shoff + size_t(header.e_shnum) * sizeof(Elf64_Shdr) > bytes.size()) {
        ADD_FAILURE() << "section table out of the file";
        return names;
    }
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        // The sh_link of a dynamic symbol table names the section holding its symbol name strings.
        const Elf64_Shdr strings = section(symbols.sh_link);
        // Entry 0 of an ELF symbol table is the reserved null symbol, so counting starts at 1.
        for (size_t k = 1; k < symbols.sh_size / sizeof(Elf64_Sym); ++k) {
            Elf64_Sym sym;
            std::memcpy(&sym, bytes.data() + symbols.sh_offset + k * sizeof(Elf64_Sym), sizeof sym);
            const int binding = ELF64_ST_BIND(sym.st_info);
            const int visibility = ELF64_ST_VISIBILITY(sym.st_other);
            // Undefined entries are imports, and local binding or hidden and internal visibility
            // keep a symbol from other objects, so only true exports remain.
            if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK) ||
                (visibility != STV_DEFAULT && visibility != STV_PROTECTED))
                continue;
            // The name is the NUL-terminated string at offset st_name within the string table
            // section.
            names.emplace_back(bytes.data() + strings.sh_offset + sym.st_name);
        }
    }
    return names;
}

TEST(ModuleShape, ExportsOnlyTheEntryPoint)
{
    // Vector equality, so an extra export, a duplicate or a missing entry point all fail.
    EXPECT_EQ(exportedSymbols(BRIX_MODULE_PATH), std::vector<std::string>{"brix_get_api"});
}

TEST(ModuleShape, LoadsAndHandsOutItsTableThroughTheEntryPoint)
{
    // RTLD_NOW resolves every reference at load, so an unresolved import fails here; RTLD_LOCAL
    // keeps the module's symbols out of the global scope.
    void* library = dlopen(BRIX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using GetApi = const ModuleApi* (*)(const ModuleRequest*);
    auto getApi = reinterpret_cast<GetApi>(dlsym(library, "brix_get_api"));
    ASSERT_NE(getApi, nullptr);
    // Internal functions stay hidden even when asked for by name.
    EXPECT_EQ(dlsym(library, "_ZN4brix6getApiEPK13ModuleRequest"), nullptr);

    int host = 0;
    const ModuleRequest request = {1, &host};
    const ModuleApi* api = getApi(&request);
    ASSERT_NE(api, nullptr);
    // A minimal 2x2 document with no layers, enough to check that load reports the width.
    const char text[] = "{\"v\":\"5.7.0\",\"w\":2,\"h\":2,\"ip\":0,\"op\":1,\"layers\":[]}";
    uint32_t width = 0;
    void* animation = api->load(text, &width, nullptr, nullptr, nullptr);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(width, 2u);
    // The pixels start nonzero, so a zero afterwards shows the render cleared the buffer; the
    // 8-byte stride is two 4-byte pixels.
    uint32_t pixels[4] = {1, 2, 3, 4};
    api->render(animation, 0, pixels, 2, 2, 8);
    EXPECT_EQ(pixels[3], 0u);
    // The animation is destroyed before dlclose, while the library code it belongs to is still
    // mapped.
    api->destroy(animation);
    dlclose(library);
}

} // namespace
