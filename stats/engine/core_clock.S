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

/* void StampIndependentAddSegments(uint64_t iterations, uint64_t segments,
   uint64_t* stamps): each iteration is 24 ADDs of an immediate spread over
   12 registers, two dependent ADDs per register, so that the ALUs, not a
   dependency, set the pace. A sibling hyperthread that issues work of its
   own takes a share of those ports and of dispatch, and the same ADDs take
   longer; a latency chain such as the calibration above does not feel it.
   Stamped as the chain is; the readings between segments overwrite rax
   and rdx, whose sums nobody reads. */
FUNCTION_BEGIN StampIndependentAddSegments
    push rbx
    push rsi
    push rdi
    push rbp
    push r12
    push r13
    push r14
    push r15
    mov rbp, ARGUMENT_2
    mov r9, ARGUMENT_1
    push ARGUMENT_0
    READ_TSC_INTO_RAX_BEFORE
    mov [rbp], rax
    add rbp, 8
2:
    mov r8, [rsp]
    .balign 16
1:
    .irp round, 1, 2
    .irp register, rax, rbx, rcx, rdx, rsi, rdi, r10, r11, r12, r13, r14, r15
    add \register, 1
    .endr
    .endr
    dec r8
    jnz 1b
    dec r9
    jz 3f
    rdtsc
    shl rdx, 32
    or rax, rdx
    mov [rbp], rax
    add rbp, 8
    jmp 2b
3:
    READ_TSC_INTO_RAX_AFTER
    mov [rbp], rax
    add rsp, 8
    pop r15
    pop r14
    pop r13
    pop r12
    pop rbp
    pop rdi
    pop rsi
    pop rbx
    ret
FUNCTION_END StampIndependentAddSegments
