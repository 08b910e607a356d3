/* Test-only routines in test_routines.S: the kernels' two shared
   instruction sequences on operands of the tests' choosing, and a thunk
   that catches clobbered callee-saved registers. Read by the assembler
   too, for the offsets of SequenceTestOperands. */
#ifndef TESTS_TEST_ROUTINES_H
#define TESTS_TEST_ROUTINES_H

#define SEQUENCE_X 0
#define SEQUENCE_Y 16
#define SEQUENCE_PRODUCT 32
#define SEQUENCE_A 48
#define SEQUENCE_B 56
#define SEQUENCE_M 64
#define SEQUENCE_Q 72
#define SEQUENCE_OPERANDS_SIZE 80

/* Bits of CallWithCanaries' result, one per callee-saved register. */
#define CANARY_RBX 0
#define CANARY_RBP 1
#define CANARY_R12 2
#define CANARY_R13 3
#define CANARY_R14 4
#define CANARY_R15 5
#define CANARY_RDI 6  /* callee-saved on Windows only */
#define CANARY_RSI 7  /* callee-saved on Windows only */
#define CANARY_XMM6 8 /* xmm6..xmm15: bits 8..17, Windows only */

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

struct alignas(16) SequenceTestOperands {
    std::uint64_t X[2];  // low-product inputs, two lanes each
    std::uint64_t Y[2];
    std::uint64_t Product[2];  // low 64 bits of X*Y per lane
    std::uint64_t A;           // x87 quotient inputs
    std::uint64_t B;
    std::uint64_t M;
    std::uint64_t Q;  // what FISTP stored
};
static_assert(offsetof(SequenceTestOperands, X) == SEQUENCE_X);
static_assert(offsetof(SequenceTestOperands, Y) == SEQUENCE_Y);
static_assert(offsetof(SequenceTestOperands, Product) == SEQUENCE_PRODUCT);
static_assert(offsetof(SequenceTestOperands, A) == SEQUENCE_A);
static_assert(offsetof(SequenceTestOperands, B) == SEQUENCE_B);
static_assert(offsetof(SequenceTestOperands, M) == SEQUENCE_M);
static_assert(offsetof(SequenceTestOperands, Q) == SEQUENCE_Q);
static_assert(sizeof(SequenceTestOperands) == SEQUENCE_OPERANDS_SIZE);

extern "C" {
extern SequenceTestOperands GlobalSequenceTestOperands;

// Product = low 64 bits of X*Y per lane, by LOW_PRODUCT.
void LowProductOfTestOperands();
// Q = the x87 quotient of A*B/M under the control word in force.
void X87QuotientOfTestOperands();

// Calls routine with every callee-saved register of the platform's
// convention holding a canary; stores its result through result and
// returns a mask of CANARY_* bits for the registers it changed.
std::uint64_t CallWithCanaries(std::int64_t (*routine)(), std::int64_t* result);
}

#endif /* __ASSEMBLER__ */
#endif
