#include "binary_image.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Copies a T out of the file at offset, or returns nothing when it does not
// fit; the file is untrusted input, so every read is bounds-checked.
template <typename T>
std::optional<T> ReadAt(const std::vector<std::uint8_t>& file, std::uint64_t offset) {
    if (offset > file.size() || file.size() - offset < sizeof(T)) return std::nullopt;
    T value;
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
    if (!image.ParseElf(error)) {
        error = path + ": " + error;
        return std::nullopt;
    }
    return image;
}

bool BinaryImage::ParseElf(std::string& error) {
    auto header = ReadAt<Elf64_Ehdr>(file_, 0);
    if (!header || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_machine != EM_X86_64) {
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
        headers.push_back(*section);
        if ((section->sh_flags & SHF_ALLOC) && section->sh_type != SHT_NOBITS)
            sections_.push_back({section->sh_addr, section->sh_size, section->sh_offset});
    }
    for (const Elf64_Shdr& table : headers) {
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= headers.size()) continue;
        const Elf64_Shdr& names = headers[table.sh_link];
        for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
            auto symbol = ReadAt<Elf64_Sym>(file_, table.sh_offset + at);
            if (!symbol || symbol->st_name >= names.sh_size) continue;
            std::uint64_t nameOffset = names.sh_offset + symbol->st_name;
            if (nameOffset >= file_.size()) continue;
            const char* name = reinterpret_cast<const char*>(file_.data() + nameOffset);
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

std::optional<std::uint64_t> BinaryImage::SymbolAddress(std::string_view name) const {
    auto found = std::find_if(symbols_.begin(), symbols_.end(),
                              [&](const Symbol& symbol) { return symbol.name == name; });
    if (found == symbols_.end()) return std::nullopt;
    return found->address;
}

std::span<const std::uint8_t> BinaryImage::BytesFrom(std::uint64_t address) const {
    for (const Section& section : sections_) {
        if (address < section.address || address - section.address >= section.size) continue;
        std::uint64_t offset = section.fileOffset + (address - section.address);
        std::uint64_t end = section.fileOffset + section.size;
        if (end > file_.size() || offset >= end) return {};
        return {file_.data() + offset, static_cast<std::size_t>(end - offset)};
    }
    return {};
}
