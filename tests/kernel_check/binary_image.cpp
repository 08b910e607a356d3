#include "binary_image.h"

#include <elf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Copies a T out of the file at offset, or returns nothing when it does not
// fit; the file is untrusted input, so every read is bounds-checked.
template <typename T>
std::optional<T> ReadAt(const std::vector<std::uint8_t>& file, std::uint64_t offset) {
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflow that
    // offset + sizeof(T) could have. In a 100-byte file, 4 bytes at offset 98 are refused because
    // only 2 remain.
    if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
    T value;
    // memcpy because offset need not be aligned for T.
    std::memcpy(&value, file.data() + offset, sizeof(T));
    return value;
}

}  // namespace

std::optional<BinaryImage> BinaryImage::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    BinaryImage image;
    image.file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const bool isPe = image.file_.size() > 2 && image.file_[0] == 'M' && image.file_[1] == 'Z';
    // Anything without the MZ mark is tried as ELF, so an unknown file gets the ELF message. The
    // parsers give only the reason; the path is put in front here.
    if (!(isPe ? image.ParsePe(error) : image.ParseElf(error))) {
        error = path + ": " + error;
        return std::nullopt;
    }
    return image;
}

bool BinaryImage::ParseElf(std::string& error) {
    auto header = ReadAt<Elf64_Ehdr>(file_, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_machine != EM_X86_64) {
        error = "not an ELF64 x86-64 file";
        return false;
    }
    std::vector<Elf64_Shdr> headers;
    for (unsigned i = 0; i < header->e_shnum; ++i) {
        auto section = ReadAt<Elf64_Shdr>(file_, header->e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr));
        if (!section) {
            error = "truncated section headers";
            return false;
        }
        // Every header is kept, even for sections that are not loaded, because sh_link below is an
        // index into the full table.
        headers.push_back(*section);
        // Only sections that occupy memory and have bytes in the file can answer BytesFrom;
        // SHT_NOBITS ones such as .bss have none.
        if ((section->sh_flags & SHF_ALLOC) && section->sh_type != SHT_NOBITS)
            sections_.push_back({section->sh_addr, section->sh_size, section->sh_offset});
    }
    for (const Elf64_Shdr& table : headers) {
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= headers.size()) continue;
        // For a symbol table, sh_link names the section with its strings.
        const Elf64_Shdr& names = headers[table.sh_link];
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            auto symbol = ReadAt<Elf64_Sym>(file_, table.sh_offset + at);
            // A bad entry is skipped, not fatal, so one broken symbol does not hide the others.
            if (!symbol || symbol->st_name >= names.sh_size) continue;
            std::uint64_t nameOffset = names.sh_offset + symbol->st_name;
            if (nameOffset >= file_.size()) continue;
            const char* name = reinterpret_cast<const char*>(file_.data() + nameOffset);
            // The length stops at the end of the file if the terminating zero is missing.
            std::size_t length = strnlen(name, file_.size() - nameOffset);
            symbols_.push_back({std::string(name, length), symbol->st_value});
        }
    }
    if (symbols_.empty()) {
        error = "no symbol table (stripped?)";
        return false;
    }
    return true;
}

// A linear search in file order; if a name occurs twice, the first one wins.
std::optional<std::uint64_t> BinaryImage::SymbolAddress(std::string_view name) const {
    auto found =
        std::find_if(symbols_.begin(), symbols_.end(), [&](const Symbol& symbol) { return symbol.name == name; });
    if (found == symbols_.end()) return std::nullopt;
    return found->address;
}

// The span points into file_, so it must not be used after the image is gone.
std::span<const std::uint8_t> BinaryImage::BytesFrom(std::uint64_t address) const {
    for (const Section& section : sections_) {
        if (address < section.address || address - section.address >= section.size) continue;
        // With a section at 0x401000, size 0x200 and file offset 0x1000, address 0x401010 gives
        // offset 0x1010 and end 0x1200, so 0x1F0 bytes are returned.
        std::uint64_t offset = section.fileOffset + (address - section.address);
        std::uint64_t end = section.fileOffset + section.size;
        // A section that claims to run past the end of the file yields nothing, not a shortened
        // span.
        if (end > file_.size() || offset >= end) return {};
        return {file_.data() + offset, static_cast<std::size_t>(end - offset)};
    }
    return {};
}

// PE32+ as the loader sees it: the COFF header behind "PE\0\0" at e_lfanew,
// ImageBase in the optional header, a section table of 40-byte rows, and
// the COFF symbol table (18-byte rows, long names in the string table that
// follows it), whose values are offsets into their 1-based section.
bool BinaryImage::ParsePe(std::string& error) {
    constexpr std::uint16_t kMachineAmd64 = 0x8664;
    constexpr std::uint16_t kPe32PlusMagic = 0x20B;
    constexpr std::uint64_t kSectionRowSize = 40;
    constexpr std::uint64_t kSymbolRowSize = 18;

    const auto peOffset = ReadAt<std::uint32_t>(file_, 0x3C);
    // The offset comes from the file itself, so the signature is read only if the offset was, and
    // with its own bounds check.
    const auto signature = peOffset ? ReadAt<std::uint32_t>(file_, *peOffset) : std::nullopt;
    if (!signature || *signature != 0x00004550) {
        error = "not a PE image";
        return false;
    }
    const std::uint64_t coff = *peOffset + 4;
    const auto machine = ReadAt<std::uint16_t>(file_, coff);
    const auto sectionCount = ReadAt<std::uint16_t>(file_, coff + 2);
    const auto symbolTable = ReadAt<std::uint32_t>(file_, coff + 8);
    const auto symbolCount = ReadAt<std::uint32_t>(file_, coff + 12);
    const auto optionalSize = ReadAt<std::uint16_t>(file_, coff + 16);
    const std::uint64_t optional = coff + 20;
    const auto magic = ReadAt<std::uint16_t>(file_, optional);
    const auto imageBase = ReadAt<std::uint64_t>(file_, optional + 24);
    if (!machine || *machine != kMachineAmd64 || !magic || *magic != kPe32PlusMagic || !imageBase || !sectionCount ||
        !symbolTable || !symbolCount || !optionalSize) {
        error = "not a PE32+ x86-64 image";
        return false;
    }

    struct PeSection {
        std::uint32_t virtualAddress;
    };
    std::vector<PeSection> peSections;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
        // The section table starts where the optional header ends, and that header's size is
        // stated in the file, not fixed.
        const std::uint64_t row = optional + *optionalSize + i * kSectionRowSize;
        const auto virtualSize = ReadAt<std::uint32_t>(file_, row + 8);
        const auto virtualAddress = ReadAt<std::uint32_t>(file_, row + 12);
        const auto rawSize = ReadAt<std::uint32_t>(file_, row + 16);
        const auto rawOffset = ReadAt<std::uint32_t>(file_, row + 20);
        if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) {
            error = "truncated section table";
            return false;
        }
        // Recorded even when the section has no bytes in the file, since symbols refer to sections
        // by number and a gap would shift all later ones.
        peSections.push_back({*virtualAddress});
        // Raw data is padded to the file's alignment, and memory beyond it is zero-filled, so the
        // smaller size counts: virtual 0x1234 with raw 0x1400 keeps 0x1234.
        if (*rawSize > 0)
            sections_.push_back({*imageBase + *virtualAddress, std::min(*virtualSize, *rawSize), *rawOffset});
    }

    const std::uint64_t strings = *symbolTable + std::uint64_t{*symbolCount} * kSymbolRowSize;
    for (std::uint64_t i = 0; i < *symbolCount; ++i) {
        const std::uint64_t row = *symbolTable + i * kSymbolRowSize;
        const auto value = ReadAt<std::uint32_t>(file_, row + 8);
        const auto section = ReadAt<std::int16_t>(file_, row + 12);
        const auto auxiliaries = ReadAt<std::uint8_t>(file_, row + 17);
        const auto shortName = ReadAt<std::array<char, 8>>(file_, row);
        // A table cut off by the end of the file ends the loop, and the symbols read so far are
        // kept.
        if (!value || !section || !auxiliaries || !shortName) break;
        // Auxiliary rows hold no symbol of their own. This comes before any continue so that they
        // are skipped for ignored symbols too: row 5 with 2 auxiliaries is followed by row 8.
        i += *auxiliaries;
        // Zero and negative section numbers mark undefined, absolute and debug symbols, which have
        // no address in a section.
        if (*section < 1 || static_cast<std::size_t>(*section) > peSections.size()) continue;

        std::string name;
        if (std::memcmp(shortName->data(), "\0\0\0\0", 4) != 0) {
            // A name of exactly eight characters has no terminating zero, hence the bound.
            name.assign(shortName->data(), strnlen(shortName->data(), shortName->size()));
        } else {
            const auto nameOffset = ReadAt<std::uint32_t>(file_, row + 4);
            const std::uint64_t at = strings + (nameOffset ? *nameOffset : 0);
            if (!nameOffset || at >= file_.size()) continue;
            const char* text = reinterpret_cast<const char*>(file_.data() + at);
            name.assign(text, strnlen(text, file_.size() - at));
        }
        // For example, base 0x140000000, section 0x1000 and value 0x40 give 0x140001040.
        symbols_.push_back({std::move(name), *imageBase + peSections[*section - 1].virtualAddress + *value});
    }
    if (symbols_.empty()) {
        error = "no COFF symbol table (stripped?)";
        return false;
    }
    return true;
}

int CheckEachImage(int argc, char** argv, const std::function<bool(const char* path, const BinaryImage&)>& check) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s EXECUTABLE...\n", argv[0]);
        return 2;
    }
    bool exact = true;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        const std::optional<BinaryImage> image = BinaryImage::Load(argv[i], error);
        if (!image) std::printf("%s\n", error.c_str());
        exact = (image && check(argv[i], *image)) && exact;
    }
    return exact ? 0 : 1;
}
