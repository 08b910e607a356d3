/* A chain of dependent IMULs, timed by the time-stamp counter, to estimate
   how many core cycles pass per tick. IMUL r64, r64 has a latency of 3
   cycles on every x86-64 core of the last twenty years; a dependent ADD
   would not do, as recent cores resolve it at rename without latency. */
#include "asm_platform.inc"

#include "stamp_segments.inc"

/* void StampDependentImulSegments(uint64_t iterations, uint64_t segments,
   uint64_t* stamps): a chain of IMULs, each waiting for the one before,
   8 an iteration, in segments of iterations each, with segments + 1
   stamps of the time-stamp counter: the first and the last fenced as
   above, those between segments not. A fence there would
   drain the chain and add its own cost to every segment; without one, a
   reading is taken as soon as it is dispatched, ahead of the chain by
   what the reorder buffer holds, which in a steady chain is the same
   lead at every reading between two segments, and so cancels out of
   their difference. */
FUNCTION_BEGIN StampDependentImulSegments
    mov r10, ARGUMENT_2
    mov r9, ARGUMENT_1
    mov rcx, ARGUMENT_0
    mov r11, 3
    READ_TSC_INTO_RAX_BEFORE
    mov [r10], rax
    add r10, 8
2:
    mov r8, rcx
    .balign 16
1:
    .rept 8
    imul r11, r11
    .endr
    dec r8
    jnz 1b
    dec r9
    jz 3f
    rdtsc
    shl rdx, 32
    or rax, rdx
    mov [r10], rax
    add r10, 8
    jmp 2b
3:
    READ_TSC_INTO_RAX_AFTER
    mov [r10], rax
    ret
FUNCTION_END StampDependentImulSegments

/* The probe's blocks, each throughput-bound on one unit that the kernels
   use, between the same stamps as the chain: the first and the last
   reading fenced, those between segments not. A sibling hyperthread (or
   another guest's vCPU on the same core) busy on that unit takes a share
   of it and the block slows; a latency chain such as the calibration
   above does not feel it. The readings between segments overwrite rax
   and rdx, whose values nobody reads. Each routine saves what its
   block uses beyond the volatile registers of both conventions. */

/* 24 ADDs of an immediate over 12 registers, two dependent ADDs per
   register: the ALUs set the pace. */
.macro ADD_BLOCK
    .irp round, 1, 2
    .irp register, rax, rbx, rcx, rdx, rsi, rdi, r10, r11, r12, r13, r14, r15
    add \register, 1
    .endr
    .endr
.endm

/* 12 IMULs, one on each of 12 registers: the multiplier's throughput
   sets the pace, not its 3-cycle latency. */
.macro IMUL_BLOCK
    .irp register, rax, rbx, rcx, rdx, rsi, rdi, r10, r11, r12, r13, r14, r15
    imul \register, \register
    .endr
.endm

/* 7 x87 multiplications, st(1) to st(7) each by st(0), which holds 1.0:
   7 chains against the FMUL's latency of at most 5 or 6 cycles. */
.macro FMUL_BLOCK
    .irp register, 1, 2, 3, 4, 5, 6, 7
    fmul st(\register), st
    .endr
.endm

/* 12 PMULUDQs, one on each of xmm4 to xmm15. */
.macro PMULUDQ_BLOCK
    .irp register, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    pmuludq xmm\register, xmm\register
    .endr
.endm

/* void Stamp...Segments(uint64_t iterations, uint64_t segments,
   uint64_t* stamps): the probe's blocks, iterations of them a segment. */
FUNCTION_BEGIN StampIndependentAddSegments
    SAVE_GENERAL_REGISTERS
    SEGMENTS_OF ADD_BLOCK
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampIndependentAddSegments

FUNCTION_BEGIN StampImulThroughputSegments
    SAVE_GENERAL_REGISTERS
    SEGMENTS_OF IMUL_BLOCK
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampImulThroughputSegments

/* The x87 stack is empty on entry and left empty, as both conventions
   ask; 1.0 everywhere keeps the products away from denormals. */
FUNCTION_BEGIN StampFmulThroughputSegments
    SAVE_GENERAL_REGISTERS
    .rept 8
    fld1
    .endr
    SEGMENTS_OF FMUL_BLOCK
    .rept 8
    fstp st(0)
    .endr
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampFmulThroughputSegments

/* Windows keeps xmm6 to xmm15 across calls: saved on the stack there. */
FUNCTION_BEGIN StampPmuludqThroughputSegments
    SAVE_GENERAL_REGISTERS
#ifdef _WIN32
    sub rsp, 160
    .irp register, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movdqu [rsp + 16 * (\register - 6)], xmm\register
    .endr
    /* SEGMENTS_OF reads the iterations at [rsp]: put a copy there. */
    push qword ptr [rsp + 160]
#endif
    SEGMENTS_OF PMULUDQ_BLOCK
#ifdef _WIN32
    add rsp, 8
    .irp register, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    movdqu xmm\register, [rsp + 16 * (\register - 6)]
    .endr
    add rsp, 160
#endif
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampPmuludqThroughputSegments
