/* SetKernelFpuMode and the two timed kernels. Their instruction sequences
   are what the benchmark measures: every instruction, its operand form
   and its place are fixed, and tests/kernel_check compares the built
   binary against the expected listing instruction by instruction.
   Only rax, rcx, rdx and xmm0 to xmm5 are used: volatile in both the
   System V and the Windows x64 conventions, so nothing is saved, and the
   routines touch no stack and no memory but GlobalOperandBlock. */
#include "kernels.h"
#include "asm_platform.inc"
#include "kernel_sequences.inc"

#define ITERATIONS_PER_RUN KERNEL_ITERATIONS_PER_RUN

/* Every field is addressed RIP-relative, directly by its own offset. */
#define FIELD(offset) [rip+GlobalOperandBlock+(offset)]
#define SET_FIELD(s, field, lane) FIELD(OPERAND_BLOCK_SETS+(s)*LANE_SET_SIZE+(field)+(lane)*LANE_SIZE)
#define SET_A(s, lane) SET_FIELD(s, LANE_SET_A, lane)
#define SET_B(s, lane) SET_FIELD(s, LANE_SET_B, lane)
#define SET_M(s, lane) SET_FIELD(s, LANE_SET_M, lane)
#define SET_R(s, lane) SET_FIELD(s, LANE_SET_R, lane)
#define QUOTIENT(s, lane) FIELD(OPERAND_BLOCK_QUOTIENTS+(s)*PAIR_SIZE+(lane)*LANE_SIZE)
#define SCALAR_Q FIELD(OPERAND_BLOCK_SCALAR_Q)
#define SCALAR_A FIELD(OPERAND_BLOCK_SCALAR_A)
#define SCALAR_B FIELD(OPERAND_BLOCK_SCALAR_B)
#define SCALAR_M FIELD(OPERAND_BLOCK_SCALAR_M)
#define SCALAR_R FIELD(OPERAND_BLOCK_SCALAR_R)
#define STAMP FIELD(OPERAND_BLOCK_STAMP)
#define STAMP_HIGH FIELD(OPERAND_BLOCK_STAMP+4)
#define FPU_CONTROL_WORD FIELD(OPERAND_BLOCK_FPU_CONTROL_WORD)

    ZERO_OBJECT GlobalOperandBlock, OPERAND_BLOCK_SIZE, OPERAND_BLOCK_ALIGNMENT

/* ---- Timing bracket shared by both kernels ---------------------------- */

.macro INITIAL_OPERANDS_OF_SET s
    mov qword ptr SET_A(\s, 0), 700
    mov qword ptr SET_B(\s, 0), 700
    mov qword ptr SET_M(\s, 0), 100
    mov qword ptr SET_A(\s, 1), 500
    mov qword ptr SET_B(\s, 1), 700
    mov qword ptr SET_M(\s, 1), 100
.endm

/* Start reading, loop counter and the 21 operand stores. No alignment
   padding may follow: the loop body starts right after, inside the
   timed stretch. */
.macro TIMED_RUN_PROLOGUE
    rdtsc
    mov dword ptr STAMP, eax
    mov dword ptr STAMP_HIGH, edx
    mov rcx, ITERATIONS_PER_RUN
    INITIAL_OPERANDS_OF_SET 0
    INITIAL_OPERANDS_OF_SET 1
    INITIAL_OPERANDS_OF_SET 2
    mov qword ptr SCALAR_A, 700
    mov qword ptr SCALAR_B, 700
    mov qword ptr SCALAR_M, 100
.endm

/* Count down, then the end reading; the 64-bit difference goes to Stamp
   and is returned. */
.macro TIMED_RUN_EPILOGUE body
    dec ecx
    jne \body
    rdtsc
    sub eax, dword ptr STAMP
    sbb edx, dword ptr STAMP_HIGH
    mov dword ptr STAMP, eax
    mov dword ptr STAMP_HIGH, edx
    mov rax, qword ptr STAMP
    ret
.endm

/* ---- x87 mode ---------------------------------------------------------- */

FUNCTION_BEGIN SetKernelFpuMode
    fninit
    fstcw word ptr FPU_CONTROL_WORD     /* WAIT, then FNSTCW */
    mov ax, word ptr FPU_CONTROL_WORD
    or ax, 0x0F00                       /* 64-bit significand, toward zero */
    mov word ptr FPU_CONTROL_WORD, ax
    fldcw word ptr FPU_CONTROL_WORD
    ret
FUNCTION_END SetKernelFpuMode

/* ---- Short kernel: each product finished on the scalar units ----------- */

/* R = low(A*B) - low(M*Q), with Q from the x87 unit through memory. */
.macro SHORT_KERNEL_PRODUCT a, b, m, q, r
    mov rax, qword ptr \a
    mul qword ptr \b
    mov qword ptr \r, rax
    X87_QUOTIENT \a, \b, \m, \q
    mov rax, qword ptr \m
    mul qword ptr \q
    sub qword ptr \r, rax
.endm

FUNCTION_BEGIN RunShortKernel
    TIMED_RUN_PROLOGUE
.LShortKernelBody:
    SHORT_KERNEL_PRODUCT SET_A(0, 0), SET_B(0, 0), SET_M(0, 0), QUOTIENT(0, 0), SET_R(0, 0)
    SHORT_KERNEL_PRODUCT SET_A(0, 1), SET_B(0, 1), SET_M(0, 1), QUOTIENT(0, 1), SET_R(0, 1)
    SHORT_KERNEL_PRODUCT SET_A(1, 0), SET_B(1, 0), SET_M(1, 0), QUOTIENT(1, 0), SET_R(1, 0)
    SHORT_KERNEL_PRODUCT SET_A(1, 1), SET_B(1, 1), SET_M(1, 1), QUOTIENT(1, 1), SET_R(1, 1)
    SHORT_KERNEL_PRODUCT SET_A(2, 0), SET_B(2, 0), SET_M(2, 0), QUOTIENT(2, 0), SET_R(2, 0)
    SHORT_KERNEL_PRODUCT SET_A(2, 1), SET_B(2, 1), SET_M(2, 1), QUOTIENT(2, 1), SET_R(2, 1)
    SHORT_KERNEL_PRODUCT SCALAR_A, SCALAR_B, SCALAR_M, SCALAR_Q, SCALAR_R
    TIMED_RUN_EPILOGUE .LShortKernelBody
FUNCTION_END RunShortKernel

/* ---- Long kernel: SSE2 low products, x87 quotients, one MUL/DIV -------- */

.macro X87_QUOTIENT_OF_SET s, lane
    X87_QUOTIENT SET_A(\s, \lane), SET_B(\s, \lane), SET_M(\s, \lane), QUOTIENT(\s, \lane)
.endm

/* R[s] = A[s]*B[s] - M[s]*Q[s] in both lanes; the first product is
   already in PRODUCT. */
.macro SUBTRACT_AND_STORE_REMAINDERS s
    LOW_PRODUCT SET_M(\s, 0), QUOTIENT(\s, 0), SUBTRAHEND
    psubq PRODUCT, SUBTRAHEND
    movdqa xmmword ptr SET_R(\s, 0), PRODUCT
.endm

FUNCTION_BEGIN RunLongKernel
    TIMED_RUN_PROLOGUE
.LLongKernelBody:
    X87_QUOTIENT_OF_SET 0, 0                                    /* step 1 */
    X87_QUOTIENT_OF_SET 0, 1                                    /* step 2 */
    mov rax, qword ptr SCALAR_A                                 /* step 3 */
    mul qword ptr SCALAR_B
    X87_QUOTIENT_HEAD SET_A(1, 0), SET_B(1, 0), SET_M(1, 0)     /* step 4 */
    LOW_PRODUCT_HEAD SET_A(0, 0), SET_B(0, 0), PRODUCT          /* step 5 */
    X87_QUOTIENT_STORE QUOTIENT(1, 0)                           /* step 6 */
    X87_QUOTIENT_OF_SET 1, 1                                    /* step 7 */
    X87_QUOTIENT_OF_SET 2, 0                                    /* step 8 */
    X87_QUOTIENT_OF_SET 2, 1                                    /* step 9 */
    div qword ptr SCALAR_M                                      /* step 10 */
    LOW_PRODUCT_TAIL PRODUCT                                    /* step 11 */
    mov qword ptr SCALAR_R, rdx                                 /* step 12 */
    SUBTRACT_AND_STORE_REMAINDERS 0                             /* steps 13-14 */
    LOW_PRODUCT SET_A(1, 0), SET_B(1, 0), PRODUCT               /* step 15 */
    SUBTRACT_AND_STORE_REMAINDERS 1                             /* steps 16-17 */
    LOW_PRODUCT SET_A(2, 0), SET_B(2, 0), PRODUCT               /* step 18 */
    SUBTRACT_AND_STORE_REMAINDERS 2                             /* steps 19-20 */
    TIMED_RUN_EPILOGUE .LLongKernelBody                         /* step 21 */
FUNCTION_END RunLongKernel
