// A routine's machine code as one canonical text line per instruction, and
// the comparison of such a listing with an expected one.
//
// Line format: mnemonic, then the explicit operands separated by ", ".
// Memory operands are "<size> <field>", where field names the OperandBlock
// field and lane addressed RIP-relative ("qword Sets[1].A[0]",
// "xmmword Quotients[2]", "dword Stamp+4"); any other addressing is shown
// raw so that it can never match. A branch target is "@N", the index of the
// instruction it lands on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct DecodedInstruction {
    std::uint64_t address = 0;
    std::vector<std::uint8_t> bytes;
    std::string text;
};

struct ExpectedInstruction {
    std::string text;
    std::vector<std::uint8_t> bytes;  // checked only when not empty
};

using ExpectedListing = std::vector<ExpectedInstruction>;

// The OperandBlock field that an access of accessBytes at offset reads.
std::string OperandBlockFieldName(std::uint64_t offset, unsigned accessBytes);

// Decodes from code[0] (at address) up to and including the first RET.
// Memory operands that point into [blockAddress, blockAddress +
// sizeof(OperandBlock)) are named by field. Returns false, with error set,
// when no RET is reached.
bool DecodeRoutine(std::span<const std::uint8_t> code, std::uint64_t address, std::uint64_t blockAddress,
                   std::vector<DecodedInstruction>& listing, std::string& error);

// One line per difference; empty when the listings agree.
std::vector<std::string> CompareListing(const ExpectedListing& expected, const std::vector<DecodedInstruction>& actual);
