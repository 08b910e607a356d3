/* The timed kernels and the one block of operands they work on.
   Read by the assembler too (kernels.S addresses every field as
   GlobalOperandBlock+offset): the offsets below are the one layout, and
   the C++ struct static_asserts every field against them. */
#ifndef KERNELS_KERNELS_H
#define KERNELS_KERNELS_H

/* One timed run of a kernel: this many iterations of this many modular
   products, the one definition that the assembler, test64-stats and the
   methods share. */
#define KERNEL_ITERATIONS_PER_RUN 10000
#define KERNEL_PRODUCTS_PER_ITERATION 7

#define LANE_SIZE 8
#define PAIR_SIZE 16

/* One LaneSet: four 16-byte pairs, lane 0 at the lower address. */
#define LANE_SET_A 0
#define LANE_SET_B 16
#define LANE_SET_M 32
#define LANE_SET_R 48
#define LANE_SET_SIZE 64

#define OPERAND_BLOCK_SETS 0
#define OPERAND_BLOCK_QUOTIENTS 192
#define OPERAND_BLOCK_SCALAR_Q 240
#define OPERAND_BLOCK_SCALAR_A 248
#define OPERAND_BLOCK_SCALAR_B 256
#define OPERAND_BLOCK_SCALAR_M 264
#define OPERAND_BLOCK_SCALAR_R 272
#define OPERAND_BLOCK_STAMP 280
#define OPERAND_BLOCK_FPU_CONTROL_WORD 288

/* 64-byte alignment keeps the 320 bytes inside one page, which
   SetKernelFpuMode touches first: no page fault lands in a timed run. */
#define OPERAND_BLOCK_ALIGNMENT 64
#define OPERAND_BLOCK_SIZE 320

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

struct alignas(PAIR_SIZE) LaneSet {
    std::uint64_t A[2];
    std::uint64_t B[2];
    std::uint64_t M[2];
    std::uint64_t R[2];
};

struct alignas(OPERAND_BLOCK_ALIGNMENT) OperandBlock {
    LaneSet Sets[3];
    alignas(PAIR_SIZE) std::uint64_t Quotients[3][2];
    std::uint64_t ScalarQ;
    std::uint64_t ScalarA;
    std::uint64_t ScalarB;
    std::uint64_t ScalarM;
    std::uint64_t ScalarR;
    std::uint64_t Stamp;
    std::uint16_t FpuControlWord;
};

extern "C" {
// Defined in kernels.S; only SetKernelFpuMode and the two kernels write it.
extern OperandBlock GlobalOperandBlock;

// Resets the x87 unit and sets its control word to 0x0F7F: 64-bit
// significand, rounding toward zero, every exception masked.
void SetKernelFpuMode();

// Each returns the time-stamp-counter ticks of KERNEL_ITERATIONS_PER_RUN
// iterations of seven modular products, also left in
// GlobalOperandBlock.Stamp.
std::int64_t RunShortKernel();
std::int64_t RunLongKernel();
}

// The assembler addresses fields by these offsets; the struct must agree.
static_assert(offsetof(LaneSet, A) == LANE_SET_A);
static_assert(offsetof(LaneSet, B) == LANE_SET_B);
static_assert(offsetof(LaneSet, M) == LANE_SET_M);
static_assert(offsetof(LaneSet, R) == LANE_SET_R);
static_assert(sizeof(LaneSet) == LANE_SET_SIZE);
static_assert(offsetof(OperandBlock, Sets) == OPERAND_BLOCK_SETS);
static_assert(offsetof(OperandBlock, Quotients) == OPERAND_BLOCK_QUOTIENTS);
static_assert(offsetof(OperandBlock, ScalarQ) == OPERAND_BLOCK_SCALAR_Q);
static_assert(offsetof(OperandBlock, ScalarA) == OPERAND_BLOCK_SCALAR_A);
static_assert(offsetof(OperandBlock, ScalarB) == OPERAND_BLOCK_SCALAR_B);
static_assert(offsetof(OperandBlock, ScalarM) == OPERAND_BLOCK_SCALAR_M);
static_assert(offsetof(OperandBlock, ScalarR) == OPERAND_BLOCK_SCALAR_R);
static_assert(offsetof(OperandBlock, Stamp) == OPERAND_BLOCK_STAMP);
static_assert(offsetof(OperandBlock, FpuControlWord) == OPERAND_BLOCK_FPU_CONTROL_WORD);
static_assert(sizeof(OperandBlock) == OPERAND_BLOCK_SIZE);
static_assert(alignof(OperandBlock) == OPERAND_BLOCK_ALIGNMENT);

#endif /* __ASSEMBLER__ */
#endif
