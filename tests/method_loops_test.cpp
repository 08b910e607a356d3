// The count of a method's loop by unit, on hand-written listings: what the
// check holds against a variant's declared mix.
#include <gtest/gtest.h>

#include "method.h"
#include "method_loops.h"

namespace {

std::vector<DecodedInstruction> Listing(const std::vector<std::string>& lines) {
    std::vector<DecodedInstruction> listing;
    for (const std::string& line : lines) listing.push_back({0, {}, line});
    return listing;
}

// Shoup's lane as the assembly has it, twice, in a loop with a prologue
// and an epilogue that are not counted.
const std::vector<std::string> kShoupLane = {
    "mov rdx, qword [r11+0x240]", "mulx r8, r9, qword [r11+0x440]", "imul rdx, qword [r11+0x340]",
    "imul r8, r10",               "sub rdx, r8",                    "mov r9, rdx",
    "sub r9, r10",                "cmovnb rdx, r9",                 "mov qword [r11+0x780], rdx"};

std::vector<std::string> ShoupLoop(int lanes, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"mov r11, rdi", "lfence", "rdtsc", "push rax", "mov ecx, 0x2710"};
    const int start = static_cast<int>(lines.size());
    for (int lane = 0; lane < lanes; ++lane) lines.insert(lines.end(), kShoupLane.begin(), kShoupLane.end());
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.insert(lines.end(), {"dec ecx", "jnz @" + std::to_string(start), "lfence", "rdtsc", "pop rcx", "ret"});
    return lines;
}

TEST(MethodLoops, CountsTheLoopByUnitAndNothingAroundIt) {
    UnitMix counted;
    std::string error;
    ASSERT_TRUE(CountLoop(Listing(ShoupLoop(7)), counted, error)) << error;
    const UnitMix declared = {{Unit::Mulx, 7}, {Unit::Imul, 14}, {Unit::Alu, 21}, {Unit::Instruction, 7 * 9 + 1}};
    EXPECT_EQ(counted, declared);
    // One more multiply, or one lane fewer, is not the declared loop.
    ASSERT_TRUE(CountLoop(Listing(ShoupLoop(7, {"imul r8, r10"})), counted, error));
    EXPECT_NE(counted, declared);
    ASSERT_TRUE(CountLoop(Listing(ShoupLoop(6)), counted, error));
    EXPECT_NE(counted, declared);
    // A compare and its branch pass the front end as one, and run as one.
    ASSERT_TRUE(CountLoop(Listing(ShoupLoop(1, {"cmp rax, r9", "jnb @16"})), counted, error)) << error;
    EXPECT_EQ(counted[Unit::Instruction], 9 + 1 + 1);
    EXPECT_EQ(counted[Unit::Alu], 3 + 1);
}

TEST(MethodLoops, VectorWidthsZeroingIdiomsAndUnknownInstructions) {
    const struct {
        const char* text;
        bool known;
        Unit unit;
    } cases[] = {
        {"vmulpd zmm24, zmm16, zmm20", true, Unit::Fma512},
        {"vfmsub132pd ymm1, ymm2, ymm3", true, Unit::Fma256},
        {"vpmadd52huq zmm28, zmm16, zmm20", true, Unit::Ifma512},
        {"vpminuq zmm28, zmm28, zmm2", true, Unit::Vector512},
        {"vcmppd k1, ymm1, ymm2, 0x01", true, Unit::Vector256},
        {"vpxorq zmm20, zmm20, zmm20", true, Unit::Count},  // a zeroing idiom: no unit
        {"vxorpd zmm2, k0, zmm2, zmm2", true, Unit::Count},
        {"vpxorq zmm20, zmm21, zmm20", false, Unit::Count},
        {"vmovapd zmm28, zmm16", true, Unit::Count},
        {"div rbx", true, Unit::Div},
        {"popcnt rax, rbx", false, Unit::Count},
    };
    for (const auto& c : cases) {
        Unit unit;
        EXPECT_EQ(UnitOfInstruction(c.text, unit), c.known) << c.text;
        if (c.known) {
            EXPECT_EQ(unit, c.unit) << c.text;
        }
    }
    UnitMix counted;
    std::string error;
    EXPECT_FALSE(CountLoop(Listing(ShoupLoop(1, {"popcnt rax, rbx"})), counted, error));
    EXPECT_NE(error.find("popcnt"), std::string::npos) << error;
    EXPECT_FALSE(CountLoop(Listing({"mov rax, rbx", "ret"}), counted, error));  // no loop
}

// What the check is for: every assembly loop a variant names exists in
// the table with a mix, so that a loop changed without its mix fails.
TEST(MethodLoops, EveryAssemblyVariantDeclaresAMix) {
    for (const Method& method : Methods())
        for (const MethodVariant& variant : method.variants)
            if (variant.loop) {
                EXPECT_NE(variant.mix, UnitMix{}) << method.name << " " << variant.name;
            }
}

}  // namespace
