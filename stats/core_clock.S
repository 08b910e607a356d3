/* A chain of dependent IMULs, timed by the time-stamp counter, to estimate
   how many core cycles pass per tick. IMUL r64, r64 has a latency of 3
   cycles on every x86-64 core of the last twenty years; a dependent ADD
   would not do, as recent cores resolve it at rename without latency. */
#include "asm_platform.inc"

/* uint64_t TicksOfDependentImuls(uint64_t iterations): each iteration is 8
   IMULs, each waiting for the one before. */
FUNCTION_BEGIN TicksOfDependentImuls
    mov r8, ARGUMENT_0
    mov r11, 3
    rdtsc
    shl rdx, 32
    or rax, rdx
    mov r9, rax
    .balign 16
1:
    .rept 8
    imul r11, r11
    .endr
    dec r8
    jnz 1b
    rdtsc
    shl rdx, 32
    or rax, rdx
    sub rax, r9
    ret
FUNCTION_END TicksOfDependentImuls
