/* A chain of dependent IMULs, timed by the time-stamp counter, to estimate
   how many core cycles pass per tick. IMUL r64, r64 has a latency of 3
   cycles on every x86-64 core of the last twenty years; a dependent ADD
   would not do, as recent cores resolve it at rename without latency. */
#include "asm_platform.inc"

/* rax = the 64-bit time-stamp counter; rdx is clobbered. RDTSC does not
   wait for earlier instructions, and later ones do not wait for it: the
   fences keep what ran before (a routine's last products, still in flight
   when its own reading was taken) out of the interval, and the reading at
   the end from being taken while the chain is still hundreds of IMULs
   from its end. */
.macro READ_TSC_INTO_RAX_BEFORE
    lfence
    rdtsc
    lfence
    shl rdx, 32
    or rax, rdx
.endm

.macro READ_TSC_INTO_RAX_AFTER
    lfence
    rdtsc
    shl rdx, 32
    or rax, rdx
.endm

/* uint64_t TicksOfDependentImuls(uint64_t iterations): each iteration is 8
   IMULs, each waiting for the one before. */
FUNCTION_BEGIN TicksOfDependentImuls
    mov r8, ARGUMENT_0
    mov r11, 3
    READ_TSC_INTO_RAX_BEFORE
    mov r9, rax
    .balign 16
1:
    .rept 8
    imul r11, r11
    .endr
    dec r8
    jnz 1b
    READ_TSC_INTO_RAX_AFTER
    sub rax, r9
    ret
FUNCTION_END TicksOfDependentImuls

/* uint64_t TicksOfIndependentAdds(uint64_t iterations): each iteration is
   24 ADDs of an immediate spread over 12 registers, two dependent ADDs per
   register, so that the ALUs, not a dependency, set the pace. A sibling
   hyperthread that issues work of its own takes a share of those ports and
   of dispatch, and the same ADDs take longer; a latency chain such as the
   calibration above does not feel it. */
FUNCTION_BEGIN TicksOfIndependentAdds
    push rbx
    push rsi
    push rdi
    push r12
    push r13
    push r14
    push r15
    mov r8, ARGUMENT_0
    READ_TSC_INTO_RAX_BEFORE
    mov r9, rax
    .balign 16
1:
    .irp round, 1, 2
    .irp register, rax, rbx, rcx, rdx, rsi, rdi, r10, r11, r12, r13, r14, r15
    add \register, 1
    .endr
    .endr
    dec r8
    jnz 1b
    READ_TSC_INTO_RAX_AFTER
    sub rax, r9
    pop r15
    pop r14
    pop r13
    pop r12
    pop rdi
    pop rsi
    pop rbx
    ret
FUNCTION_END TicksOfIndependentAdds
