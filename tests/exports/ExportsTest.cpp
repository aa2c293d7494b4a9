// The component library exports the three interface classes and nothing else: no plain function
// or variable, no member of any other class. Read from the ELF dynamic symbol table itself.
#include <cxxabi.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads a whole library file into memory, follows its section headers to the dynamic symbol table
// and turns each symbol it defines for others into a demangled name, which is then matched against
// the three interface classes. The ELF structures are copied out through ReadAt, so a truncated
// file gives a null result. Two tests first check the tools, the classifier on fixed names and the
// reader on a probe library whose exports are known. The last test runs both on the component
// library and checks both directions: no name too many, none lacking.
std::string Demangle(const std::string& name) {
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer must be released with free,
    // not delete.
    std::unique_ptr<char, decltype(&free)> out(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                               &free);
    // A C name such as ProbePlainFunction is not a mangled name: status is then nonzero and the
    // name goes back unchanged.
    return status == 0 && out ? std::string(out.get()) : name;
}

template <typename T>
std::optional<T> ReadAt(const std::vector<char>& file, uint64_t offset) {
    // The offset is compared first because the subtraction is unsigned and would wrap. In a
    // 100-byte file, offset 90 leaves 10 bytes, too few for a 64-byte ELF header, so the result is
    // null.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    // Copied rather than cast, since an offset taken from the file need not be aligned for T.
    memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

// The demangled names of the symbols a 64-bit little-endian ELF file defines for others to
// bind to (global, weak or unique, not hidden). Null when the file is not such an ELF file or
// its tables lie outside it.
std::optional<std::vector<std::string>> ExportedSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto ehdr = ReadAt<Elf64_Ehdr>(file, 0);
    if (!ehdr || memcmp(ehdr->e_ident, ELFMAG, SELFMAG) != 0 || ehdr->e_ident[EI_CLASS] != ELFCLASS64 ||
        ehdr->e_ident[EI_DATA] != ELFDATA2LSB || ehdr->e_shentsize != sizeof(Elf64_Shdr))
        return std::nullopt;
    auto section = [&](uint64_t index) {
        return ReadAt<Elf64_Shdr>(file, ehdr->e_shoff + index * sizeof(Elf64_Shdr));
    };
    std::vector<std::string> names;
    bool bFoundTable = false;
    for (uint64_t i = 0; i < ehdr->e_shnum; ++i) {
        const auto symtab = section(i);
        if (!symtab) return std::nullopt;
        if (symtab->sh_type != SHT_DYNSYM) continue;
        const auto strtab = section(symtab->sh_link);
        // The symbol loop steps by sizeof(Elf64_Sym), so the entry size must match. The string
        // table must lie wholly inside the file, because names are read from it by pointer,
        // without ReadAt.
        if (!strtab || symtab->sh_entsize != sizeof(Elf64_Sym) || strtab->sh_offset > file.size() ||
            file.size() - strtab->sh_offset < strtab->sh_size)
            return std::nullopt;
        bFoundTable = true;
        // Entry 0 of an ELF symbol table is a reserved null symbol.
        for (uint64_t k = 1; k < symtab->sh_size / sizeof(Elf64_Sym); ++k) {
            const auto sym = ReadAt<Elf64_Sym>(file, symtab->sh_offset + k * sizeof(Elf64_Sym));
            if (!sym || sym->st_name >= strtab->sh_size) return std::nullopt;
            const unsigned char bind = ELF64_ST_BIND(sym->st_info);
            const unsigned char vis = ELF64_ST_VISIBILITY(sym->st_other);
            // Undefined symbols are imports, not exports. Protected symbols pass, as other modules
            // can still bind to them.
            if (sym->st_shndx == SHN_UNDEF ||
                (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) || vis == STV_HIDDEN ||
                vis == STV_INTERNAL)
                continue;
            const char* begin = file.data() + strtab->sh_offset + sym->st_name;
            // The search is limited to what remains of the string table, so a name without a
            // terminator there rejects the file.
            const char* end = static_cast<const char*>(memchr(begin, '\0', strtab->sh_size - sym->st_name));
            if (end == nullptr) return std::nullopt;
            // Names can repeat: the complete and base variants of a constructor demangle to the
            // same text.
            names.push_back(Demangle(std::string(begin, end)));
        }
    }
    if (!bFoundTable) return std::nullopt;
    return names;
}

const char* const kClasses[] = {"VKM::COlvaneInstance", "VKM::IOlvaneComponent", "VKM::IPlayer"};

// A member, vtable or typeinfo of one of the three interface classes.
bool IsInterfaceSymbol(const std::string& name) {
    for (const std::string cls : kClasses) {
        // The added "::" keeps out longer class names: "VKM::IPlayerLookalike::Frame()" does not
        // start with "VKM::IPlayer::".
        if (name.rfind(cls + "::", 0) == 0) return true;
        for (const char* prefix : {"vtable for ", "typeinfo for ", "typeinfo name for "})
            if (name == prefix + cls) return true;
    }
    return false;
}

TEST(Exports, ClassifierAcceptsOnlyTheInterfaceClasses) {
    struct Case {
        const char* name;
        bool allowed;
    } cases[] = {
        {"VKM::COlvaneInstance::CreateOlvaneInstance()", true},
        {"VKM::IOlvaneComponent::operator=(VKM::IOlvaneComponent const&)", true},
        {"VKM::IPlayer::~IPlayer()", true},
        {"vtable for VKM::IPlayer", true},
        {"typeinfo name for VKM::COlvaneInstance", true},
        {"EngineStartup", false},
        {"VKM::COlvane::OpenPort(int, HWND__*, VKM::IPlayer*, int)", false},
        {"VKM::IPlayerLookalike::Frame()", false},
        {"vtable for VKM::COlvane", false},
        {"typeinfo for VKM::IPlayerLookalike", false},
        {"VKM::DStr::strcpy_x(char*, unsigned long, char const*)", false},
        {"_fini", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsInterfaceSymbol(c.name), c.allowed) << c.name;
}

TEST(Exports, ReaderFindsWhatAProbeLibraryExports) {
    const auto names = ExportedSymbols(PROBE_LIBRARY_PATH);
    ASSERT_TRUE(names.has_value()) << PROBE_LIBRARY_PATH;
    for (const char* expected :
         {"ProbePlainFunction", "g_nProbeVariable", "VKM::IPlayerLookalike::Frame()"}) {
        EXPECT_NE(std::find(names->begin(), names->end(), expected), names->end()) << expected;
        EXPECT_FALSE(IsInterfaceSymbol(expected)) << expected;
    }
}

TEST(Exports, ComponentLibraryExportsOnlyTheInterfaceClasses) {
    const auto names = ExportedSymbols(OLVANE_LIBRARY_PATH);
    ASSERT_TRUE(names.has_value()) << OLVANE_LIBRARY_PATH;
    // EXPECT rather than ASSERT, so one run lists each unwanted export.
    for (const std::string& name : *names) EXPECT_TRUE(IsInterfaceSymbol(name)) << "exported: " << name;

    // And the interface is all there: constructors, copy assignment and destructor of each class,
    // the factory operation, the vtables and the type information.
    std::vector<std::string> required{"VKM::COlvaneInstance::CreateOlvaneInstance()"};
    for (const std::string cls : kClasses) {
        const std::string bare = cls.substr(cls.rfind(':') + 1);
        // For VKM::IPlayer, bare is "IPlayer" and the copy constructor becomes
        // "VKM::IPlayer::IPlayer(VKM::IPlayer const&)". The text must match the demangler's
        // spelling exactly, spaces included.
        for (const std::string& member : {bare + "()", bare + "(" + cls + " const&)", "~" + bare + "()",
                                          std::string("operator=(") + cls + " const&)"})
            required.push_back(cls + "::" + member);
        for (const char* prefix : {"vtable for ", "typeinfo for ", "typeinfo name for "})
            required.push_back(prefix + cls);
    }
    for (const std::string& name : required)
        EXPECT_NE(std::find(names->begin(), names->end(), name), names->end()) << "missing: " << name;
}

}  // namespace
