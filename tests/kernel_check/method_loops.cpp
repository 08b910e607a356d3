#include "method_loops.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "engine/unit_costs.h"
#include "method.h"

namespace {

std::string_view Mnemonic(std::string_view text) { return text.substr(0, text.find(' ')); }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// "vpxorq zmm20, zmm20, zmm20": every operand the same register (the
// decoder lists an EVEX form's empty mask, k0, among them).
bool ZeroingIdiom(std::string_view text) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return false;
    std::string unmasked(text.substr(space + 1));
    if (const std::size_t mask = unmasked.find("k0, "); mask != std::string::npos) unmasked.erase(mask, 4);
    const std::string_view operands = unmasked;
    const std::string_view first = operands.substr(0, operands.find(','));
    return operands == std::string(first) + ", " + std::string(first) + ", " + std::string(first);
}

Unit VectorUnit(std::string_view text, Unit ymm, Unit zmm) {
    return text.find("zmm") != std::string_view::npos ? zmm : ymm;
}

}  // namespace

bool UnitOfInstruction(const std::string& text, Unit& unit) {
    const std::string_view m = Mnemonic(text);
    unit = Unit::Count;
    static constexpr std::array kNoUnit = {"mov",     "vmovapd", "vmovdqa64", "vmovdqu64",
                                           "vmovupd", "fild",    "fistp",     "nop"};
    static constexpr std::array kAlu = {"add", "sub", "adc", "sbb",  "neg", "cmp", "and",
                                        "or",  "xor", "shl", "shr", "shrx", "lea", "test"};
    static constexpr std::array kVectorAlu = {"vaddpd",  "vsubpd",  "vcmppd",   "vrndscalepd", "vandpd", "vpaddq",
                                              "vpsubq",  "vpminuq", "vptestmq", "vpandq",      "vpsraq"};
    static constexpr std::array kFma = {"vmulpd", "vfmsub132pd", "vfmsub213pd", "vfmsub231pd", "vfmadd132pd",
                                        "vfmadd213pd", "vfmadd231pd", "vfnmadd132pd", "vfnmadd213pd", "vfnmadd231pd"};
    const auto in = [&](const auto& names) { return std::ranges::find(names, m) != names.end(); };
    if (in(kNoUnit)) return true;
    if ((m == "vpxorq" || m == "vxorpd") && ZeroingIdiom(text)) return true;
    // A branch not fused with the operation before it runs on the ALUs'.
    if (in(kAlu) || StartsWith(m, "cmov") || StartsWith(m, "j")) unit = Unit::Alu;
    else if (m == "imul") unit = Unit::Imul;
    else if (m == "mulx" || m == "mul") unit = Unit::Mulx;
    else if (m == "div") unit = Unit::Div;
    else if (m == "fmul" || m == "fmulp") unit = Unit::Fmul;
    else if (m == "fdiv") unit = Unit::Fdiv;
    else if (m == "vpmadd52luq" || m == "vpmadd52huq") unit = Unit::Ifma512;
    else if (in(kFma)) unit = VectorUnit(text, Unit::Fma256, Unit::Fma512);
    else if (in(kVectorAlu)) unit = VectorUnit(text, Unit::Vector256, Unit::Vector512);
    else return false;
    return true;
}

bool CountLoop(const std::vector<DecodedInstruction>& listing, UnitMix& counted, std::string& error) {
    // The loop's branch: the last whose target ("@N") lies before it and
    // that a DEC counts.
    std::size_t branch = listing.size(), start = 0;
    for (std::size_t i = 1; i < listing.size(); ++i) {
        const std::string& text = listing[i].text;
        const std::size_t at = text.find(" @");
        if (!StartsWith(text, "j") || at == std::string::npos || Mnemonic(listing[i - 1].text) != "dec") continue;
        const std::size_t target = std::stoul(text.substr(at + 2));
        if (target < i) branch = i, start = target;
    }
    if (branch == listing.size()) {
        error = "no loop counted down by DEC and a backward branch";
        return false;
    }
    // The front end passes a flag-setting ALU operation and the branch that
    // follows it as one (both vendors fuse them): such a branch, the loop's
    // own after its DEC among them, counts as neither.
    const auto fused = [&](std::size_t i) {
        static constexpr std::array kFusing = {"cmp", "test", "dec", "inc", "add", "sub", "and"};
        return i > start && StartsWith(listing[i].text, "j") &&
               std::ranges::find(kFusing, Mnemonic(listing[i - 1].text)) != kFusing.end();
    };
    counted = {};
    counted.perIteration[static_cast<std::size_t>(Unit::Instruction)] = 1;  // the DEC and the branch back
    for (std::size_t i = start; i + 1 < branch; ++i) {
        if (fused(i)) continue;
        ++counted.perIteration[static_cast<std::size_t>(Unit::Instruction)];
        Unit unit;
        if (!UnitOfInstruction(listing[i].text, unit)) {
            error = "an instruction of no known unit: " + listing[i].text;
            return false;
        }
        if (unit != Unit::Count) ++counted.perIteration[static_cast<std::size_t>(unit)];
    }
    return true;
}

namespace {

// The loop of the routine of that name, by unit; a problem when there is
// none.
bool CountRoutineLoop(const BinaryImage& image, const char* routine, UnitMix& counted, std::string& problem) {
    const auto entry = image.SymbolAddress(routine);
    std::vector<DecodedInstruction> listing;
    if (!entry) {
        problem = "symbol not found";
        return false;
    }
    return DecodeRoutine(image.BytesFrom(*entry), *entry, 0, listing, problem) && CountLoop(listing, counted, problem);
}

}  // namespace

std::vector<LoopReport> CheckUnitLegs(const BinaryImage& image) {
    std::vector<LoopReport> reports;
    for (const UnitLeg& leg : kUnitLegs) {
        LoopReport& report = reports.emplace_back(LoopReport{leg.routine, {}});
        UnitMix counted;
        std::string problem;
        if (!CountRoutineLoop(image, leg.routine, counted, problem)) {
            report.problems.push_back(problem);
            continue;
        }
        // The NOPs' leg counts every instruction but the loop's own.
        const int built = leg.unit == Unit::Instruction ? counted[Unit::Instruction] - 1 : counted[leg.unit];
        if (built != leg.opsPerIteration)
            report.problems.push_back(std::string(UnitName(leg.unit)) + ": the leg says " +
                                      std::to_string(static_cast<int>(leg.opsPerIteration)) + " an iteration, built " +
                                      std::to_string(built));
    }
    return reports;
}

std::vector<LoopReport> CheckMethodLoops(const BinaryImage& image) {
    std::vector<LoopReport> reports;
    for (const Method& method : Methods())
        for (const MethodVariant& variant : method.variants) {
            if (!variant.loop) continue;
            LoopReport& report = reports.emplace_back(LoopReport{variant.loop, {}});
            std::string error;
            UnitMix counted;
            if (!CountRoutineLoop(image, variant.loop, counted, error)) {
                report.problems.push_back(error);
            } else {
                for (std::size_t u = 0; u < kUnitCount; ++u)
                    if (counted.perIteration[u] != variant.mix.perIteration[u])
                        report.problems.push_back(std::string(UnitName(static_cast<Unit>(u))) + ": declared " +
                                                  std::to_string(variant.mix.perIteration[u]) + ", built " +
                                                  std::to_string(counted.perIteration[u]));
            }
        }
    return reports;
}
