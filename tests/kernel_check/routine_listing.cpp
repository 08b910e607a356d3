/*
 * Turns machine code into canonical text lines and compares two such listings. DecodeRoutine works
 * in two passes: the first decodes up to the first RET and records which instruction starts at
 * each address, and the second renders the text, so that a branch can name a target that lies
 * ahead of it. Renderer names RIP-relative operands inside the operand block through
 * OperandBlockFieldName, whose table follows the layout of OperandBlock. CompareListing then
 * checks the lines position by position and limits how many differences it spells out.
 */
#include "routine_listing.h"

#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "kernels.h"

namespace {

struct BlockField {
    std::string name;
    std::uint64_t offset;
    std::uint64_t size;
    bool lanes;  // a pair of 64-bit lanes, indexed on 8-byte access
};

std::vector<BlockField> BlockFields() {
    std::vector<BlockField> fields;
    // Has to follow the member order of LaneSet, because the offset comes from the position f and
    // not from the name: M is taken to lie at 2 * PAIR_SIZE.
    const char* laneSetFields[] = {"A", "B", "M", "R"};
    for (int s = 0; s < 3; ++s) {
        for (int f = 0; f < 4; ++f) {
            std::uint64_t offset = offsetof(OperandBlock, Sets) + s * sizeof(LaneSet) + f * PAIR_SIZE;
            fields.push_back({"Sets[" + std::to_string(s) + "]." + laneSetFields[f], offset, PAIR_SIZE, true});
        }
        fields.push_back({"Quotients[" + std::to_string(s) + "]", offsetof(OperandBlock, Quotients) + s * PAIR_SIZE,
                          PAIR_SIZE, true});
    }
    fields.push_back({"ScalarQ", offsetof(OperandBlock, ScalarQ), 8, false});
    fields.push_back({"ScalarA", offsetof(OperandBlock, ScalarA), 8, false});
    fields.push_back({"ScalarB", offsetof(OperandBlock, ScalarB), 8, false});
    fields.push_back({"ScalarM", offsetof(OperandBlock, ScalarM), 8, false});
    fields.push_back({"ScalarR", offsetof(OperandBlock, ScalarR), 8, false});
    fields.push_back({"Stamp", offsetof(OperandBlock, Stamp), 8, false});
    fields.push_back({"FpuControlWord", offsetof(OperandBlock, FpuControlWord), 2, false});
    return fields;
}

std::string Hex(std::uint64_t value) {
    // The longest text is 0x, 16 digits and the terminator, 19 characters.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string SizeName(unsigned bits) {
    switch (bits) {
        case 8:
            return "byte";
        case 16:
            return "word";
        case 32:
            return "dword";
        case 64:
            return "qword";
        case 80:
            return "tbyte";
        case 128:
            return "xmmword";
        default:
            // Other widths still give readable text, such as 256-bit for a YMM access, which
            // matches no expected line.
            return std::to_string(bits) + "-bit";
    }
}

std::string RawMemory(const ZydisDecodedOperand& operand) {
    std::string text = "[";
    if (operand.mem.base != ZYDIS_REGISTER_NONE) text += ZydisRegisterGetString(operand.mem.base);
    if (operand.mem.index != ZYDIS_REGISTER_NONE)
        text += std::string("+") + ZydisRegisterGetString(operand.mem.index) + "*" + std::to_string(operand.mem.scale);
    if (operand.mem.disp.has_displacement) {
        text += '+';
        // A negative displacement appears in two's complement: -8 becomes 0xfffffffffffffff8.
        text += Hex(static_cast<std::uint64_t>(operand.mem.disp.value));
    }
    return text + "]";
}

// Holds the address map by reference, so the map must outlive the renderer and be complete before
// Render is called.
class Renderer {
public:
    Renderer(std::uint64_t blockAddress, const std::map<std::uint64_t, std::size_t>& indexOf)
        : blockAddress_(blockAddress), indexOf_(indexOf) {}

    std::string Render(const ZydisDecodedInstruction& instruction, const ZydisDecodedOperand* operands,
                       std::uint64_t address) const {
        std::string text = ZydisMnemonicGetString(instruction.mnemonic);
        const char* separator = " ";
        // Hidden operands are left out: MUL shows its memory factor but not RAX and RDX.
        for (unsigned i = 0; i < instruction.operand_count_visible; ++i) {
            text += separator + Operand(instruction, operands[i], address);
            separator = ", ";
        }
        return text;
    }

private:
    std::string Operand(const ZydisDecodedInstruction& instruction, const ZydisDecodedOperand& operand,
                        std::uint64_t address) const {
        switch (operand.type) {
            case ZYDIS_OPERAND_TYPE_REGISTER:
                return ZydisRegisterGetString(operand.reg.value);
            case ZYDIS_OPERAND_TYPE_IMMEDIATE:
                // Relative immediates are branch distances, which would change with the length of
                // the code in between, so the target is shown instead.
                if (operand.imm.is_relative) return Target(instruction, operand, address);
                return operand.imm.is_signed ? std::to_string(operand.imm.value.s)
                                             : std::to_string(operand.imm.value.u);
            case ZYDIS_OPERAND_TYPE_MEMORY:
                return SizeName(operand.size) + " " + Memory(instruction, operand, address);
            default:
                return "?";
        }
    }

    std::string Memory(const ZydisDecodedInstruction& instruction, const ZydisDecodedOperand& operand,
                       std::uint64_t address) const {
        // Only plain RIP-relative operands can get a field name. The brackets of the raw form
        // occur in no expected line that way, so other addressing shows up as a difference.
        if (operand.mem.base != ZYDIS_REGISTER_RIP || operand.mem.index != ZYDIS_REGISTER_NONE)
            return RawMemory(operand);
        ZyanU64 absolute = 0;
        if (!ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&instruction, &operand, address, &absolute)))
            return RawMemory(operand);
        // The first test keeps the unsigned subtraction from wrapping for an address below the
        // block. Addresses outside the block are printed as numbers.
        if (absolute < blockAddress_ || absolute - blockAddress_ >= sizeof(OperandBlock))
            return std::string("[") + Hex(absolute) + "]";
        // Zydis gives operand sizes in bits, while the lookup wants bytes.
        return OperandBlockFieldName(absolute - blockAddress_, operand.size / 8);
    }

    std::string Target(const ZydisDecodedInstruction& instruction, const ZydisDecodedOperand& operand,
                       std::uint64_t address) const {
        ZyanU64 target = 0;
        if (!ZYAN_SUCCESS(ZydisCalcAbsoluteAddress(&instruction, &operand, address, &target))) return "@?";
        // A target that is not the start of a decoded instruction, whether outside the routine or
        // in the middle of an instruction, is shown as an address. The loop branch of a kernel
        // that lands on instruction 25 becomes @25.
        auto found = indexOf_.find(target);
        return std::string("@") + (found == indexOf_.end() ? Hex(target) : std::to_string(found->second));
    }

    std::uint64_t blockAddress_;
    const std::map<std::uint64_t, std::size_t>& indexOf_;
};

std::string Bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::uint8_t byte : bytes) {
        // Exactly fits a space, two digits and the terminator.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02x", text.empty() ? "" : " ", byte);
        text += hex;
    }
    return text;
}

}  // namespace

// The access size decides the form. In a pair of 8-byte lanes, an 8-byte access at offset 8 gives
// field[1], a 16-byte access at 0 gives the bare field, and a 4-byte access at 4 gives field+4.
// Offsets that belong to no listed field fall through to OperandBlock+N.
std::string OperandBlockFieldName(std::uint64_t offset, unsigned accessBytes) {
    static const std::vector<BlockField> fields = BlockFields();
    for (const BlockField& field : fields) {
        if (offset < field.offset || offset - field.offset >= field.size) continue;
        std::uint64_t within = offset - field.offset;
        if (field.lanes && accessBytes == LANE_SIZE && within % LANE_SIZE == 0)
            return field.name + "[" + std::to_string(within / LANE_SIZE) + "]";
        return within == 0 ? field.name : field.name + "+" + std::to_string(within);
    }
    return "OperandBlock+" + std::to_string(offset);
}

// On failure the listing keeps its former contents, since it is cleared only after the first pass
// has succeeded.
bool DecodeRoutine(std::span<const std::uint8_t> code, std::uint64_t address, std::uint64_t blockAddress,
                   std::vector<DecodedInstruction>& listing, std::string& error) {
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);

    // Keeps the decoded operands of the first pass, so rendering does not have to decode again.
    struct Raw {
        ZydisDecodedInstruction instruction;
        ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
        std::uint64_t address;
        std::size_t offset;
    };
    // Far more than any routine here; stops a runaway decode of non-code.
    constexpr std::size_t kMaxInstructions = 4096;
    std::vector<Raw> raws;
    std::map<std::uint64_t, std::size_t> indexOf;
    std::size_t offset = 0;
    bool returned = false;
    while (!returned && raws.size() < kMaxInstructions) {
        Raw raw{};
        raw.address = address + offset;
        raw.offset = offset;
        // The bounds test must come first: past the end, code.size() - offset would wrap to a huge
        // length.
        if (offset >= code.size() ||
            !ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code.data() + offset, code.size() - offset, &raw.instruction,
                                                 raw.operands))) {
            error = "cannot decode at " + Hex(raw.address);
            return false;
        }
        // Taken before the push, so the size is the index this instruction is about to get.
        indexOf[raw.address] = raws.size();
        offset += raw.instruction.length;
        returned = raw.instruction.mnemonic == ZYDIS_MNEMONIC_RET;
        raws.push_back(raw);
    }
    if (!returned) {
        error = "no RET within " + std::to_string(kMaxInstructions) + " instructions";
        return false;
    }

    // Created only now that the map holds the whole routine; earlier, forward branches would find
    // no index.
    Renderer renderer(blockAddress, indexOf);
    listing.clear();
    for (const Raw& raw : raws) {
        listing.push_back(
            {raw.address,
             std::vector<std::uint8_t>(code.begin() + raw.offset, code.begin() + raw.offset + raw.instruction.length),
             renderer.Render(raw.instruction, raw.operands, raw.address)});
    }
    return true;
}

// Lines are not realigned after a difference, so one dropped instruction can make many of the
// following lines differ as well. Bytes are compared only where the texts agree and the expected
// entry pins them.
std::vector<std::string> CompareListing(const ExpectedListing& expected,
                                        const std::vector<DecodedInstruction>& actual) {
    constexpr std::size_t kMaxReported = 12;
    std::vector<std::string> problems;
    std::size_t differences = 0;
    auto report = [&](std::string line) {
        // Counts past the limit without storing more lines: 40 differences give 12 lines and a
        // closing "... and 28 more differences".
        if (++differences <= kMaxReported) problems.push_back(std::move(line));
    };
    // Running to the longer length reports a missing or surplus tail instead of ignoring it.
    std::size_t count = std::max(expected.size(), actual.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::string where = std::string("#") + std::to_string(i);
        if (i < actual.size()) where += " (" + Hex(actual[i].address) + ")";
        if (i >= actual.size()) {
            report(where + ": missing, expected '" + expected[i].text + "'");
        } else if (i >= expected.size()) {
            report(where + ": unexpected '" + actual[i].text + "' after the expected end");
        } else if (expected[i].text != actual[i].text) {
            report(where + ": expected '" + expected[i].text + "', found '" + actual[i].text + "'");
        } else if (!expected[i].bytes.empty() && expected[i].bytes != actual[i].bytes) {
            report(where + ": '" + actual[i].text + "' encoded as " + Bytes(actual[i].bytes) + ", expected " +
                   Bytes(expected[i].bytes));
        }
    }
    if (differences > kMaxReported)
        problems.push_back("... and " + std::to_string(differences - kMaxReported) + " more differences");
    if (expected.size() != actual.size())
        problems.push_back(std::to_string(actual.size()) + " instructions, expected " +
                           std::to_string(expected.size()));
    return problems;
}
