// What SetKernelFpuMode and the two kernels leave behind: the x87 mode,
// the exact contents of the OperandBlock, and untouched registers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernels.h"
#include "test_routines.h"
#include "x87_state.h"

namespace {

constexpr std::uint16_t kKernelControlWord = 0x0F7F;
constexpr std::uint16_t kEmptyX87Stack = 0xFFFF;

using BlockWords = std::array<std::uint64_t, sizeof(OperandBlock) / 8>;

// The block as 64-bit words, so that a failure shows where it differs.
BlockWords Words(const OperandBlock& block) {
    BlockWords words;
    std::memcpy(words.data(), &block, sizeof block);
    return words;
}

void FillBlockWithGarbage(std::uint64_t seed) {
    std::mt19937_64 random(seed);
    BlockWords words;
    for (std::uint64_t& word : words) word = random();
    std::memcpy(&GlobalOperandBlock, words.data(), sizeof words);
}

struct Kernel {
    const char* name;
    std::int64_t (*run)();
    bool writesScalarQ;
};
const Kernel kShortKernel{"Short", RunShortKernel, true};
const Kernel kLongKernel{"Long", RunLongKernel, false};

// The block after one run of kernel that returned count, given the block
// before it: operands, 4900 and 3500 as quotients, zero remainders.
OperandBlock ExpectedAfterRun(const OperandBlock& before, const Kernel& kernel, std::int64_t count) {
    OperandBlock expected = before;
    for (LaneSet& set : expected.Sets) {
        set = LaneSet{{700, 500}, {700, 700}, {100, 100}, {0, 0}};
    }
    for (auto& pair : expected.Quotients) {
        pair[0] = 4900;
        pair[1] = 3500;
    }
    if (kernel.writesScalarQ) expected.ScalarQ = 4900;
    expected.ScalarA = 700;
    expected.ScalarB = 700;
    expected.ScalarM = 100;
    expected.ScalarR = 0;
    expected.Stamp = static_cast<std::uint64_t>(count);
    return expected;
}

std::string ClobberedRegisters(std::uint64_t mask) {
    static const char* const names[] = {"rbx",  "rbp",  "r12",  "r13",   "r14",   "r15",   "rdi",   "rsi",   "xmm6",
                                        "xmm7", "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
    std::string text;
    for (unsigned bit = 0; bit < std::size(names); ++bit)
        if (mask & (std::uint64_t{1} << bit)) text += std::string(" ") + names[bit];
    return text;
}

void PrintTo(const Kernel& kernel, std::ostream* out) { *out << kernel.name; }

class SetKernelFpuModeTest : public testing::TestWithParam<std::uint16_t> {
    X87StateGuard guard_;
};

TEST_P(SetKernelFpuModeTest, SetsControlWord0F7FAndEmptiesTheStack) {
    SetX87ControlWord(GetParam());
    PushX87(1.5);
    PushX87(-2.25);
    GlobalOperandBlock.FpuControlWord = 0xBEEF;
    const std::uint32_t mxcsr = Mxcsr();

    SetKernelFpuMode();

    EXPECT_EQ(X87ControlWord(), kKernelControlWord);
    EXPECT_EQ(GlobalOperandBlock.FpuControlWord, kKernelControlWord);
    EXPECT_EQ(X87TagWord(), kEmptyX87Stack);
    EXPECT_EQ(Mxcsr(), mxcsr);
}

// Earlier modes: the power-on default, every precision and rounding
// control, all exceptions unmasked, and the infinity-control bit.
INSTANTIATE_TEST_SUITE_P(EarlierControlWords, SetKernelFpuModeTest,
                         testing::Values(0x037F, 0x007F, 0x0C7F, 0x027F, 0x0F7F, 0x047F, 0x0840, 0x0000, 0x137F));

class KernelRunTest : public testing::TestWithParam<Kernel> {
    X87StateGuard guard_;
};

TEST_P(KernelRunTest, LeavesTheExactBlockWhateverItHeldBefore) {
    const Kernel& kernel = GetParam();
    SetKernelFpuMode();
    for (std::uint64_t seed : {1, 2, 3}) {
        SCOPED_TRACE("garbage seed " + std::to_string(seed));
        FillBlockWithGarbage(seed);
        const OperandBlock before = GlobalOperandBlock;
        const std::uint32_t mxcsr = Mxcsr();

        std::int64_t count = 0;
        const std::uint64_t clobbered = CallWithCanaries(kernel.run, &count);

        EXPECT_EQ(Words(GlobalOperandBlock), Words(ExpectedAfterRun(before, kernel, count)));
        EXPECT_EQ(static_cast<std::uint64_t>(count), GlobalOperandBlock.Stamp);
        EXPECT_EQ(clobbered, 0u) << "changed:" << ClobberedRegisters(clobbered);
        EXPECT_EQ(X87TagWord(), kEmptyX87Stack);
        EXPECT_EQ(X87ControlWord(), kKernelControlWord);
        EXPECT_EQ(Mxcsr(), mxcsr);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelRunTest, testing::Values(kShortKernel, kLongKernel),
                         [](const testing::TestParamInfo<Kernel>& info) { return info.param.name; });

// A run depends on nothing an earlier run left: the block after a sequence
// equals the block after its last kernel alone, Stamp aside. (The long
// kernel does not write ScalarQ, so a long run after a short one keeps the
// short run's ScalarQ and is not in this table.)
struct RunSequence {
    const char* name;
    std::vector<Kernel> kernels;
};

void PrintTo(const RunSequence& sequence, std::ostream* out) { *out << sequence.name; }

class RunSequenceTest : public testing::TestWithParam<RunSequence> {
    X87StateGuard guard_;
};

TEST_P(RunSequenceTest, LeavesTheBlockOfItsLastRunAlone) {
    const std::vector<Kernel>& kernels = GetParam().kernels;
    SetKernelFpuMode();
    FillBlockWithGarbage(42);
    const OperandBlock garbage = GlobalOperandBlock;

    kernels.back().run();
    OperandBlock alone = GlobalOperandBlock;

    GlobalOperandBlock = garbage;
    for (const Kernel& kernel : kernels) kernel.run();
    OperandBlock afterSequence = GlobalOperandBlock;

    alone.Stamp = afterSequence.Stamp = 0;
    EXPECT_EQ(Words(afterSequence), Words(alone));
}

INSTANTIATE_TEST_SUITE_P(Sequences, RunSequenceTest,
                         testing::Values(RunSequence{"ShortShort", {kShortKernel, kShortKernel}},
                                         RunSequence{"LongLong", {kLongKernel, kLongKernel}},
                                         RunSequence{"LongShort", {kLongKernel, kShortKernel}}),
                         [](const testing::TestParamInfo<RunSequence>& info) { return info.param.name; });

}  // namespace
