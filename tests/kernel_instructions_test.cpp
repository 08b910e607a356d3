// The kernels as built into this very executable, decoded from its file,
// against the expected listings; and proof that the comparison misses no
// single dropped, added, replaced or reordered instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "binary_image.h"
#include "kernel_instructions.h"
#include "kernels.h"

namespace {

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

const BinaryImage& ThisExecutable() {
    // Loaded on the first call and shared by the tests. A failed load throws out of the
    // initializer, so the image stays unset and the next call tries again.
    static const BinaryImage image = [] {
        std::string error;
        auto loaded = BinaryImage::Load("/proc/self/exe", error);
        if (!loaded) throw std::runtime_error(error);
        return *loaded;
    }();
    return image;
}

// Without a space, as in "ret", find returns npos and substr yields the whole text.
std::string Mnemonic(const std::string& text) { return text.substr(0, text.find(' ')); }

// Counts the half-open range [begin, end), which must lie inside the listing; the callers assert
// its size first.
std::map<std::string, int> MnemonicCounts(const ExpectedListing& listing, std::size_t begin, std::size_t end) {
    std::map<std::string, int> counts;
    for (std::size_t i = begin; i < end; ++i) ++counts[Mnemonic(listing[i].text)];
    return counts;
}

TEST(KernelInstructions, BuiltRoutinesMatchTheirListings) {
    for (const RoutineReport& report : CheckKernelInstructions(ThisExecutable())) {
        EXPECT_TRUE(report.problems.empty()) << report.routine << ":" << Join(report.problems);
        EXPECT_GT(report.instructions, 0u) << report.routine;
    }
}

// What the file holds is what this process runs.
TEST(KernelInstructions, FileBytesAreTheRoutinesThatRun) {
    struct Routine {
        const char* name;
        const void* entry;
    };
    const Routine routines[] = {{"SetKernelFpuMode", reinterpret_cast<const void*>(&SetKernelFpuMode)},
                                {"RunShortKernel", reinterpret_cast<const void*>(&RunShortKernel)},
                                {"RunLongKernel", reinterpret_cast<const void*>(&RunLongKernel)}};
    for (const Routine& routine : routines) {
        std::vector<DecodedInstruction> listing;
        std::string error;
        ASSERT_TRUE(DecodeKernelRoutine(ThisExecutable(), routine.name, listing, error)) << error;
        const auto* running = static_cast<const std::uint8_t*>(routine.entry);
        std::size_t offset = 0;
        for (const DecodedInstruction& instruction : listing) {
            // Compares the code in memory with the bytes from the file, one instruction at a time.
            // The offset grows by each instruction's length, so a failure message gives the byte
            // position where the differing instruction starts.
            ASSERT_TRUE(std::equal(instruction.bytes.begin(), instruction.bytes.end(), running + offset))
                << routine.name << " at +" << offset;
            offset += instruction.bytes.size();
        }
    }
}

// The expected listings are built from helpers; these counts, taken from
// the kernels' definition, check the helpers put together the right thing.
TEST(KernelInstructions, ListingsHaveTheDefinedShape) {
    constexpr std::size_t kEpilogueAfterBranch = 7;  // RDTSC, SUB, SBB, two stores, load, RET

    const ExpectedListing shortKernel = ExpectedShortKernel();
    // The 86 is seven products of 12 instructions each, six lanes and the scalar, plus DEC and
    // JNZ. The count below covers 84 because it leaves those two out.
    ASSERT_EQ(shortKernel.size(), kPrologueLength + 86 + kEpilogueAfterBranch);
    const std::map<std::string, int> shortBody = MnemonicCounts(shortKernel, kPrologueLength, kPrologueLength + 84);
    // Each product has 3 MOV, 2 MUL, 1 SUB, 3 FILD and one each of FMULP, FDIVP and FISTP; times
    // seven this gives the numbers here.
    EXPECT_EQ(shortBody,
              (std::map<std::string, int>{
                  {"mov", 21}, {"mul", 14}, {"sub", 7}, {"fild", 21}, {"fmulp", 7}, {"fdivp", 7}, {"fistp", 7}}));

    const ExpectedListing longKernel = ExpectedLongKernel();
    ASSERT_EQ(longKernel.size(), kPrologueLength + 126 + kEpilogueAfterBranch);
    const std::map<std::string, int> longBody = MnemonicCounts(longKernel, kPrologueLength, kPrologueLength + 124);
    // Six lane quotients give 18 FILD. Six packed low products, A*B and M*Q for three sets, have 5
    // MOVDQA and 3 PMULUDQ each; with the three remainder stores that makes 6*5 + 3 = 33 MOVDQA.
    // The two MOV load ScalarA and store ScalarR.
    EXPECT_EQ(longBody, (std::map<std::string, int>{{"fild", 18},
                                                    {"fmulp", 6},
                                                    {"fdivp", 6},
                                                    {"fistp", 6},
                                                    {"mul", 1},
                                                    {"div", 1},
                                                    {"mov", 2},
                                                    {"movdqa", 33},
                                                    {"pmuludq", 18},
                                                    {"psrlq", 12},
                                                    {"psllq", 6},
                                                    {"paddq", 12},
                                                    {"psubq", 3}}));
    int loads = 0, stores = 0;
    for (std::size_t i = kPrologueLength; i < kPrologueLength + 124; ++i) {
        const std::string& text = longKernel[i].text;
        // The destination is written first, so a store has xmmword right after the mnemonic. It
        // must be tested before the load case, whose looser condition would match stores too. Each
        // of the six low products loads two factors, hence 12 loads.
        if (text.rfind("movdqa xmmword", 0) == 0)
            ++stores;
        else if (text.rfind("movdqa", 0) == 0 && text.find("xmmword") != std::string::npos)
            ++loads;
    }
    EXPECT_EQ(loads, 12);
    EXPECT_EQ(stores, 3);

    for (const ExpectedListing* kernel : {&shortKernel, &longKernel}) {
        // Index of the closing RDTSC, so DEC and JNZ are the two entries just before it.
        const std::size_t end = kernel->size() - kEpilogueAfterBranch;
        EXPECT_EQ((*kernel)[end - 2].text, "dec ecx");
        EXPECT_EQ((*kernel)[end - 1].text, "jnz @" + std::to_string(kPrologueLength));
        EXPECT_EQ((*kernel)[0].text, "rdtsc");
        EXPECT_EQ((*kernel)[end].text, "rdtsc");
    }
}

struct Mutation {
    const char* name;
    // Changes listing at index; false when this mutation does not apply there.
    bool (*apply)(std::vector<DecodedInstruction>& listing, std::size_t index);
    // Only an instruction whose bytes are pinned can differ by encoding alone.
    bool onlyPinnedBytes = false;
};

const Mutation kMutations[] = {
    {"drop",
     [](std::vector<DecodedInstruction>& l, std::size_t i) {
         l.erase(l.begin() + i);
         return true;
     }},
    {"duplicate",
     [](std::vector<DecodedInstruction>& l, std::size_t i) {
         // The argument refers to an element of the same vector, which insert has to handle
         // correctly even when it shifts or reallocates.
         l.insert(l.begin() + i, l[i]);
         return true;
     }},
    {"insert nop",
     [](std::vector<DecodedInstruction>& l, std::size_t i) {
         // The address can be 0 because CompareListing only prints addresses and never compares
         // them.
         l.insert(l.begin() + i, DecodedInstruction{0, {0x90}, "nop"});
         return true;
     }},
    {"replace by nop",
     [](std::vector<DecodedInstruction>& l, std::size_t i) {
         l[i] = DecodedInstruction{l[i].address, {0x90}, "nop"};
         return true;
     }},
    {"swap with next",
     [](std::vector<DecodedInstruction>& l, std::size_t i) {
         // The last instruction has no successor, and swapping two equal texts would leave nothing
         // to notice in the text, so neither counts as a mutation.
         if (i + 1 >= l.size() || l[i].text == l[i + 1].text) return false;
         std::swap(l[i], l[i + 1]);
         return true;
     }},
    {"other encoding",
     [](std::vector<DecodedInstruction>& l, std::size_t i) {
         // The text stays the same, so only the byte comparison can catch this one.
         l[i].bytes.back() ^= 0x01;
         return true;
     },
     true},
};

TEST(KernelInstructions, EverySingleInstructionMutationIsCaught) {
    struct Routine {
        const char* name;
        ExpectedListing expected;
    };
    const Routine routines[] = {{"SetKernelFpuMode", ExpectedSetKernelFpuMode()},
                                {"RunShortKernel", ExpectedShortKernel()},
                                {"RunLongKernel", ExpectedLongKernel()}};
    for (const Routine& routine : routines) {
        std::vector<DecodedInstruction> built;
        std::string error;
        ASSERT_TRUE(DecodeKernelRoutine(ThisExecutable(), routine.name, built, error)) << error;
        // Without a matching starting point, a difference already present would make the mutations
        // below look caught. It also proves both listings have equal length, so i can index
        // routine.expected as well.
        ASSERT_TRUE(CompareListing(routine.expected, built).empty()) << routine.name;
        for (const Mutation& mutation : kMutations) {
            for (std::size_t i = 0; i < built.size(); ++i) {
                if (mutation.onlyPinnedBytes && routine.expected[i].bytes.empty()) continue;
                // A fresh copy for each attempt keeps exactly one change in the listing that is
                // compared.
                std::vector<DecodedInstruction> mutated = built;
                if (!mutation.apply(mutated, i)) continue;
                EXPECT_FALSE(CompareListing(routine.expected, mutated).empty())
                    << routine.name << ": " << mutation.name << " at #" << i << " went unnoticed";
            }
        }
    }
}

}  // namespace
