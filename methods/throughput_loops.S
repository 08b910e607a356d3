/* The methods' throughput loops where the compiler's fall short of the
   units: each is what the method's variant declares, instruction for
   instruction (tests/kernel_check counts them in the built program).
   int64_t Loop(MethodOperands* op): the ticks of KERNEL_ITERATIONS_PER_RUN
   iterations, between fenced readings as the compiled methods take them;
   lane k's last product is left in r[k] (or doubleR[k]).
   Only registers volatile in both conventions are written: rax, rcx, rdx,
   r8 to r11, and the vectors zmm0 to zmm5 and zmm16 to zmm31 (Windows
   keeps xmm6 to xmm15). */
#include "kernels.h"
#include "asm_platform.inc"
#include "operands_layout.h"

#define OP(field, lane) [r11 + (field) + 8 * (lane)]
#define VECTOR(field, v) [r11 + (field) + 64 * (v)]

/* r11 = op; the start reading on the stack; rcx counts the iterations.
   The body follows at label 1. */
.macro LOOP_BEGIN
    mov r11, ARGUMENT_0
    lfence
    rdtsc
    lfence
    shl rdx, 32
    or rax, rdx
    push rax
    mov ecx, KERNEL_ITERATIONS_PER_RUN
    .balign 64
1:
.endm

.macro LOOP_END
    dec ecx
    jnz 1b
    lfence
    rdtsc
    shl rdx, 32
    or rax, rdx
    pop rcx
    sub rax, rcx
.endm

/* shoup, seven lanes: q = high(a * b'), r = a*b - q*m in [0, 2m), then
   r - m unless that borrows. 1 MULX and 2 IMUL a product. */
FUNCTION_BEGIN ShoupThroughputMulx
    mov r10, [ARGUMENT_0 + METHOD_M]
    LOOP_BEGIN
    .irp lane, 0, 1, 2, 3, 4, 5, 6
    mov rdx, OP(METHOD_PREPARED_A, \lane)
    mulx r8, r9, OP(METHOD_AUXILIARY, \lane)
    imul rdx, OP(METHOD_PREPARED_B, \lane)
    imul r8, r10
    sub rdx, r8
    mov r9, rdx
    sub r9, r10
    cmovnc rdx, r9
    mov OP(METHOD_R, \lane), rdx
    .endr
    LOOP_END
    ret
FUNCTION_END ShoupThroughputMulx

/* montgomery (REDC), seven lanes: t = a*b; u = low(t) * (-1/m); the sum
   high(t) + high(u*m) + (low(t) != 0), which NEG's carry gives, is below
   2m; then minus m unless that borrows. 2 MULX and 1 IMUL a product. */
FUNCTION_BEGIN MontgomeryThroughputMulx
    push rbx
    mov r10, [ARGUMENT_0 + METHOD_M]
    mov rbx, [ARGUMENT_0 + METHOD_CONSTANT]
    LOOP_BEGIN
    .irp lane, 0, 1, 2, 3, 4, 5, 6
    mov rdx, OP(METHOD_PREPARED_A, \lane)
    mulx r8, r9, OP(METHOD_PREPARED_B, \lane)
    mov rdx, r9
    imul rdx, rbx
    neg r9
    mulx rdx, r9, r10
    adc r8, rdx
    mov r9, r8
    sub r9, r10
    cmovnc r8, r9
    mov OP(METHOD_R, \lane), r8
    .endr
    LOOP_END
    pop rbx
    ret
FUNCTION_END MontgomeryThroughputMulx

/* x87, seven lanes, in the caller's quotient mode (64-bit precision,
   toward zero): q = FISTP(FILD a * FILD b / m), with m held at the bottom
   of the x87 stack and q passed through auxiliary[k]; then
   r = a*b - q*m in two words, in [0, 3m) as q is the floor or up to two
   less, and m taken off twice where it fits: after the first, r is below
   2m < 2^64, one word. r10 = m. The seven quotients first, then the seven
   remainders: a remainder's load of its quotient from FISTP's store then
   waits less behind the divisions (7.02 cycles a product lane by lane,
   6.46 so). 1 FMUL, 1 FDIV, 2 MULX and 8 other operations a product. */
FUNCTION_BEGIN X87ThroughputMulx
    mov r10, [ARGUMENT_0 + METHOD_M]
    fild qword ptr [ARGUMENT_0 + METHOD_M]
    LOOP_BEGIN
    .irp lane, 0, 1, 2, 3, 4, 5, 6
    fild qword ptr OP(METHOD_PREPARED_A, \lane)
    fild qword ptr OP(METHOD_PREPARED_B, \lane)
    fmulp st(1), st
    fdiv st, st(1)
    fistp qword ptr OP(METHOD_AUXILIARY, \lane)
    .endr
    .irp lane, 0, 1, 2, 3, 4, 5, 6
    mov rdx, OP(METHOD_PREPARED_A, \lane)
    mulx r9, r8, OP(METHOD_PREPARED_B, \lane)
    mov rdx, OP(METHOD_AUXILIARY, \lane)
    mulx rax, rdx, r10
    sub r8, rdx
    sbb r9, rax
    mov rdx, r8
    sub rdx, r10
    mov rax, r9
    sbb rax, 0
    cmovnc r8, rdx
    cmovnc r9, rax
    mov rdx, r8
    sub rdx, r10
    cmovnc r8, rdx
    mov OP(METHOD_R, \lane), r8
    .endr
    LOOP_END
    fstp st(0)
    ret
FUNCTION_END X87ThroughputMulx

/* barrett (Moller and Granlund), seven lanes: u = a * (b << s) in two
   words; q = v * u1 + u; r = u0 - (q1 + 1) * d; plus d where r exceeds
   q0, minus d where r is still d or more; then r >> s. rbx = v, r10 = d,
   rsi = s. Both corrections are branches, as the first is in the compiled
   method: each goes one way for nearly every operand (the first skips the
   addition for 95% to 100% of random operands, the second is Moller and
   Granlund's unlikely case), so they are predicted even where operands do
   not repeat, and they keep the corrections off the product's chain (CMOVs
   there measured 4.60 cycles a product, against 3.82). 2 MULX, 1 IMUL and 9 other operations a
   product, the compares (each fused with its branch) and the corrections'
   ADD and SUB among them. */
FUNCTION_BEGIN BarrettThroughputMulx
    push rbx
    push rsi
    mov r10, [ARGUMENT_0 + METHOD_CONSTANT]
    mov rbx, [ARGUMENT_0 + METHOD_CONSTANT + 8]
    mov rsi, [ARGUMENT_0 + METHOD_CONSTANT + 16]
    LOOP_BEGIN
    .irp lane, 0, 1, 2, 3, 4, 5, 6
    mov rdx, OP(METHOD_PREPARED_A, \lane)
    mulx rdx, r9, OP(METHOD_PREPARED_B, \lane)
    mulx r8, rax, rbx
    add rax, r9
    adc r8, rdx
    lea r8, [r8 + 1]
    imul r8, r10
    sub r9, r8
    cmp rax, r9
    jae 2f
    add r9, r10
2:
    cmp r9, r10
    jb 3f
    sub r9, r10
3:
    shrx r9, r9, rsi
    mov OP(METHOD_R, \lane), r9
    .endr
    LOOP_END
    pop rsi
    pop rbx
    ret
FUNCTION_END BarrettThroughputMulx

/* Four vectors of a field into four registers, and back. */
.macro LOAD_VECTORS field, r0, r1, r2, r3
    vmovdqa64 \r0, [r11 + \field]
    vmovdqa64 \r1, [r11 + \field + 64]
    vmovdqa64 \r2, [r11 + \field + 128]
    vmovdqa64 \r3, [r11 + \field + 192]
.endm

.macro STORE_VECTORS field, r0, r1, r2, r3
    vmovdqa64 [r11 + \field], \r0
    vmovdqa64 [r11 + \field + 64], \r1
    vmovdqa64 [r11 + \field + 128], \r2
    vmovdqa64 [r11 + \field + 192], \r3
.endm

/* The timed stretch of a vector loop: a and b of the four vectors held in
   zmm16 to zmm23 across the iterations, and the results stored once, after
   the stretch. The method's product is nine steps (vector step, a, b, the
   result, and two registers of its own), each taken for the four vectors
   before the next: interleaved so, the core has four independent
   instructions at every step in its window, where whole products one after
   another left it short of them (fma 0.294 against 0.277 cycles a product,
   ifma 0.276 against 0.270). */
.macro FOUR_VECTORS_TIMED vector, a, b, r
    LOAD_VECTORS \a, zmm16, zmm17, zmm18, zmm19
    LOAD_VECTORS \b, zmm20, zmm21, zmm22, zmm23
    LOOP_BEGIN
    .irp step, 1, 2, 3, 4, 5, 6, 7, 8, 9
    \vector \step, zmm16, zmm20, zmm24, zmm28, zmm2
    \vector \step, zmm17, zmm21, zmm25, zmm29, zmm3
    \vector \step, zmm18, zmm22, zmm26, zmm30, zmm4
    \vector \step, zmm19, zmm23, zmm27, zmm31, zmm5
    .endr
    LOOP_END
    STORE_VECTORS \r, zmm24, zmm25, zmm26, zmm27
    vzeroupper
.endm

/* fma, four vectors of eight lanes: h = a*b, l = a*b - h exactly, q = round(h / m),
   r = h - q*m + l in (-m, m), then r + m where r is negative: as 64-bit
   integers, a non-negative double orders as its value and a negative one
   above every non-negative one, so the unsigned minimum of r and r + m is
   the one in [0, m) (r is never -0: every sum here that is zero is +0).
   zmm0 = m, zmm1 = 1/m. 4 multiplies or FMAs and 4 other vector
   operations a vector; the copy of a runs on no unit. */
.macro FMA_STEP step, a, b, h, l, q
    .if \step == 1
    vmulpd \h, \a, \b
    .elseif \step == 2
    vmovapd \l, \a
    .elseif \step == 3
    vfmsub132pd \l, \h, \b
    .elseif \step == 4
    vmulpd \q, \h, zmm1
    .elseif \step == 5
    vrndscalepd \q, \q, 8
    .elseif \step == 6
    vfnmadd231pd \h, \q, zmm0
    .elseif \step == 7
    vaddpd \h, \h, \l
    .elseif \step == 8
    vaddpd \q, \h, zmm0
    .else
    vpminuq \h, \h, \q
    .endif
.endm

FUNCTION_BEGIN FmaThroughputAvx512
    mov r11, ARGUMENT_0
    vbroadcastsd zmm0, qword ptr [r11 + METHOD_DOUBLE_CONSTANT]
    vbroadcastsd zmm1, qword ptr [r11 + METHOD_DOUBLE_CONSTANT + 8]
    FOUR_VECTORS_TIMED FMA_STEP, METHOD_DOUBLE_A, METHOD_DOUBLE_B, METHOD_DOUBLE_R
    ret
FUNCTION_END FmaThroughputAvx512

/* ifma: Montgomery in radix 2^52, four vectors of eight lanes.
   low = lo52(a*b); u = lo52(low * (-1/m));
   t = (low != 0) + hi52(a*b) + hi52(u*m): low + lo52(u*m) is 0 or 2^52,
   and 0 only where low is, so the carry is min(low, 1), and the high
   products add onto it. t is below 2m; min(t, t - m) takes t - m unless
   it wraps. zmm0 = m, zmm1 = -1/m, and the 1 is broadcast from
   constant[1]. 4 IFMAs and 3 other vector operations a vector; the
   zeroing XORs run on no unit. */
.macro IFMA_STEP step, a, b, t, low, u
    .if \step == 1
    vpxorq \low, \low, \low
    .elseif \step == 2
    vpxorq \u, \u, \u
    .elseif \step == 3
    vpmadd52luq \low, \a, \b
    .elseif \step == 4
    vpminuq \t, \low, qword ptr [r11 + METHOD_CONSTANT + 8] {1to8}
    .elseif \step == 5
    vpmadd52huq \t, \a, \b
    .elseif \step == 6
    vpmadd52luq \u, \low, zmm1
    .elseif \step == 7
    vpmadd52huq \t, \u, zmm0
    .elseif \step == 8
    vpsubq \u, \t, zmm0
    .else
    vpminuq \t, \t, \u
    .endif
.endm

FUNCTION_BEGIN IfmaThroughputAvx512
    mov r11, ARGUMENT_0
    vpbroadcastq zmm0, qword ptr [r11 + METHOD_M]
    vpbroadcastq zmm1, qword ptr [r11 + METHOD_CONSTANT]
    FOUR_VECTORS_TIMED IFMA_STEP, METHOD_PREPARED_A, METHOD_PREPARED_B, METHOD_R
    ret
FUNCTION_END IfmaThroughputAvx512
