// A built executable's bytes, read from its file: symbol addresses and the
// bytes at an address, as the loader would map them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class BinaryImage;

// The main of a check of built executables: each file named loaded and
// handed to check, which prints what it found and says whether all was as
// expected; a file that does not load fails. Exit status 0 when every
// check passed, 1 when one did not, 2 when no file is named.
int CheckEachImage(int argc, char** argv, const std::function<bool(const char* path, const BinaryImage&)>& check);

class BinaryImage {
public:
    // Reads an x86-64 ELF64 file or PE32+ image (symbols from its COFF
    // symbol table). On failure returns nothing and says why.
    static std::optional<BinaryImage> Load(const std::string& path, std::string& error);

    std::optional<std::uint64_t> SymbolAddress(std::string_view name) const;

    // The file's bytes from address to the end of the section that holds
    // it; empty when no section with file contents holds it.
    std::span<const std::uint8_t> BytesFrom(std::uint64_t address) const;

private:
    struct Section {
        std::uint64_t address;
        std::uint64_t size;
        std::uint64_t fileOffset;
    };
    struct Symbol {
        std::string name;
        std::uint64_t address;
    };

    std::vector<std::uint8_t> file_;
    std::vector<Section> sections_;
    std::vector<Symbol> symbols_;

    bool ParseElf(std::string& error);
    bool ParsePe(std::string& error);
};
