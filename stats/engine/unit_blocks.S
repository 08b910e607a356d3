/* The units the methods use, each timed by a block of independent
   instructions of one kind, stamped as the core probe's legs are: what
   one instruction of that kind costs when nothing but it runs, the limit
   a method's declared mix is held against. Sources are never written, so
   no instruction waits for another; each routine saves what it uses
   beyond the volatile registers of both conventions, and the vector
   blocks use only registers that both leave volatile (Windows keeps
   xmm6 to xmm15). */
#include "asm_platform.inc"
#include "stamp_segments.inc"

/* 12 MULX r64, r64, r64 from rdx and rcx into six pairs of registers. */
.macro MULX_BLOCK
    .irp pair, "rax, rbx", "rsi, rdi", "r10, r11", "r12, r13", "r14, r15", "rax, rbx"
    mulx \pair, rcx
    .endr
    .irp pair, "rsi, rdi", "r10, r11", "r12, r13", "r14, r15", "rax, rbx", "rsi, rdi"
    mulx \pair, rcx
    .endr
.endm

/* 4 DIV r64 of the same 100-bit dividend (rdi:rsi) by a 50-bit divisor
   (rbx), as the methods divide a product of the 50-bit operand set;
   each reloads rdx:rax, so none waits for another. */
.macro DIV_BLOCK
    .rept 4
    mov rax, rsi
    mov rdx, rdi
    div rbx
    .endr
.endm

/* 7 x87 divisions, st(1) to st(7) each by st(0), 1.0 everywhere. */
.macro FDIV_BLOCK
    .irp register, 1, 2, 3, 4, 5, 6, 7
    fdiv st(\register), st
    .endr
.endm

/* 4 VMULPD of 1.0 by 1.0 into ymm0 to ymm3 (the FMA pipes). */
.macro VMULPD_YMM_BLOCK
    .irp register, 0, 1, 2, 3
    vmulpd ymm\register, ymm4, ymm5
    .endr
.endm

.macro VPADDQ_YMM_BLOCK
    .irp register, 0, 1, 2, 3
    vpaddq ymm\register, ymm4, ymm5
    .endr
.endm

.macro VMULPD_ZMM_BLOCK
    .irp register, 0, 1, 2, 3, 4, 5, 18, 19
    vmulpd zmm\register, zmm16, zmm17
    .endr
.endm

.macro VPADDQ_ZMM_BLOCK
    .irp register, 0, 1, 2, 3, 4, 5, 18, 19
    vpaddq zmm\register, zmm16, zmm17
    .endr
.endm

/* VPMADD52LUQ adds into its destination: 16 chains, enough for its
   latency at two a cycle. */
.macro IFMA_BLOCK
    .irp register, 0, 1, 2, 3, 4, 5, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27
    vpmadd52luq zmm\register, zmm16, zmm17
    .endr
.endm

/* 24 NOPs: no unit runs them, so the front end's width (decode, dispatch
   and retirement) sets the pace. */
.macro NOP_BLOCK
    .rept 24
    nop
    .endr
.endm

/* void Stamp...Segments(uint64_t iterations, uint64_t segments,
   uint64_t* stamps), as the probe's. */
FUNCTION_BEGIN StampMulxThroughputSegments
    SAVE_GENERAL_REGISTERS
    mov rdx, 0x9e3779b97f4a7c15
    mov rcx, 0x3c6ef372fe94f82a
    SEGMENTS_OF MULX_BLOCK
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampMulxThroughputSegments

FUNCTION_BEGIN StampNopThroughputSegments
    SAVE_GENERAL_REGISTERS
    SEGMENTS_OF NOP_BLOCK
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampNopThroughputSegments

FUNCTION_BEGIN StampDivThroughputSegments
    SAVE_GENERAL_REGISTERS
    mov rdi, 0x9c4a6d17e
    mov rsi, 0x5a3c96e1d2b40f87
    mov rbx, 0x39c4a6d17e2b5
    SEGMENTS_OF DIV_BLOCK
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampDivThroughputSegments

/* In 64-bit precision, the x87 method's, and the caller's control word
   after. */
FUNCTION_BEGIN StampFdivThroughputSegments
    SAVE_GENERAL_REGISTERS
    sub rsp, 8
    fnstcw [rsp]
    mov word ptr [rsp + 2], 0x037F
    fldcw [rsp + 2]
    push qword ptr [rsp + 8]
    .rept 8
    fld1
    .endr
    SEGMENTS_OF FDIV_BLOCK
    .rept 8
    fstp st(0)
    .endr
    add rsp, 8
    fldcw [rsp]
    add rsp, 8
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END StampFdivThroughputSegments

/* 1.0 in every lane of the two sources. */
.macro ONES_YMM
    mov rax, 0x3FF0000000000000
    vmovq xmm4, rax
    vbroadcastsd ymm4, xmm4
    vmovapd ymm5, ymm4
.endm

.macro ONES_ZMM
    mov rax, 0x3FF0000000000000
    vpbroadcastq zmm16, rax
    vmovapd zmm17, zmm16
.endm

.macro VECTOR_STAMP name, ones, block
FUNCTION_BEGIN \name
    SAVE_GENERAL_REGISTERS
    \ones
    SEGMENTS_OF \block
    vzeroupper
    RESTORE_GENERAL_REGISTERS
    ret
FUNCTION_END \name
.endm

    VECTOR_STAMP StampVmulpdYmmThroughputSegments, ONES_YMM, VMULPD_YMM_BLOCK
    VECTOR_STAMP StampVpaddqYmmThroughputSegments, ONES_YMM, VPADDQ_YMM_BLOCK
    VECTOR_STAMP StampVmulpdZmmThroughputSegments, ONES_ZMM, VMULPD_ZMM_BLOCK
    VECTOR_STAMP StampVpaddqZmmThroughputSegments, ONES_ZMM, VPADDQ_ZMM_BLOCK
    VECTOR_STAMP StampIfmaThroughputSegments, ONES_ZMM, IFMA_BLOCK
