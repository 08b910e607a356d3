#include "test_routines.h"
#include "asm_platform.inc"
#include "kernel_sequences.inc"

    ZERO_OBJECT GlobalSequenceTestOperands, SEQUENCE_OPERANDS_SIZE, 16

#define OPERAND(offset) [rip+GlobalSequenceTestOperands+(offset)]

FUNCTION_BEGIN LowProductOfTestOperands
    LOW_PRODUCT OPERAND(SEQUENCE_X), OPERAND(SEQUENCE_Y), PRODUCT
    movdqa xmmword ptr OPERAND(SEQUENCE_PRODUCT), PRODUCT
    ret
FUNCTION_END LowProductOfTestOperands

FUNCTION_BEGIN X87QuotientOfTestOperands
    X87_QUOTIENT OPERAND(SEQUENCE_A), OPERAND(SEQUENCE_B), OPERAND(SEQUENCE_M), OPERAND(SEQUENCE_Q)
    ret
FUNCTION_END X87QuotientOfTestOperands

/* ---- CallWithCanaries ---------------------------------------------------- */

#define CANARY(bit) (0x5A5A5A5A00000000+(bit))

#ifdef _WIN32
/* shadow space 32, routine 8, result 8, xmm6..15 160, padding 8 */
#define ROUTINE_SLOT 32
#define RESULT_SLOT 40
#define XMM_SLOTS 48
#define FRAME_SIZE 216
#else
#define ROUTINE_SLOT 0
#define RESULT_SLOT 8
#define FRAME_SIZE 24
#endif

.macro LOAD_CANARY reg, bit
    mov \reg, CANARY(\bit)
.endm

.macro CHECK_CANARY reg, bit
    mov r10, CANARY(\bit)
    cmp \reg, r10
    je 1f
    or rax, 1 << (\bit)
1:
.endm

#ifdef _WIN32
.macro SAVE_XMM index
    movdqa xmmword ptr [rsp+XMM_SLOTS+16*(\index-6)], xmm\index
    movdqu xmm\index, xmmword ptr [rip+XmmCanaries+16*(\index-6)]
.endm

.macro CHECK_XMM_CANARY index
    movdqu xmm0, xmmword ptr [rip+XmmCanaries+16*(\index-6)]
    pcmpeqb xmm0, xmm\index
    pmovmskb r10d, xmm0
    cmp r10d, 0xFFFF
    je 1f
    or rax, 1 << (CANARY_XMM6+\index-6)
1:
    movdqa xmm\index, xmmword ptr [rsp+XMM_SLOTS+16*(\index-6)]
.endm
#endif

/* Entry rsp is 8 mod 16; the pushes and FRAME_SIZE bring it to 0 mod 16
   for the call, as both conventions ask. */
FUNCTION_BEGIN CallWithCanaries
    push rbx
    push rbp
    push r12
    push r13
    push r14
    push r15
#ifdef _WIN32
    push rdi
    push rsi
#endif
    sub rsp, FRAME_SIZE
    mov qword ptr [rsp+ROUTINE_SLOT], ARGUMENT_0
    mov qword ptr [rsp+RESULT_SLOT], ARGUMENT_1
#ifdef _WIN32
    .irp index, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    SAVE_XMM \index
    .endr
    LOAD_CANARY rdi, CANARY_RDI
    LOAD_CANARY rsi, CANARY_RSI
#endif
    LOAD_CANARY rbx, CANARY_RBX
    LOAD_CANARY rbp, CANARY_RBP
    LOAD_CANARY r12, CANARY_R12
    LOAD_CANARY r13, CANARY_R13
    LOAD_CANARY r14, CANARY_R14
    LOAD_CANARY r15, CANARY_R15
    call qword ptr [rsp+ROUTINE_SLOT]
    mov r11, qword ptr [rsp+RESULT_SLOT]
    mov qword ptr [r11], rax
    xor eax, eax
    CHECK_CANARY rbx, CANARY_RBX
    CHECK_CANARY rbp, CANARY_RBP
    CHECK_CANARY r12, CANARY_R12
    CHECK_CANARY r13, CANARY_R13
    CHECK_CANARY r14, CANARY_R14
    CHECK_CANARY r15, CANARY_R15
#ifdef _WIN32
    CHECK_CANARY rdi, CANARY_RDI
    CHECK_CANARY rsi, CANARY_RSI
    .irp index, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    CHECK_XMM_CANARY \index
    .endr
#endif
    add rsp, FRAME_SIZE
#ifdef _WIN32
    pop rsi
    pop rdi
#endif
    pop r15
    pop r14
    pop r13
    pop r12
    pop rbp
    pop rbx
    ret
FUNCTION_END CallWithCanaries

#ifdef _WIN32
    .section .rdata, "dr"
    .balign 16
XmmCanaries:
    .irp index, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
    .quad 0xC3C3C3C300000000+\index, 0x3C3C3C3C00000000+\index
    .endr
#endif
