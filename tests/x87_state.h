// Reading and setting the calling thread's x87 and SSE state, for tests.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "x87_control.h"

// The tag word of the x87 environment: 0xFFFF when every register of the
// stack is empty. FNSTENV masks all exceptions, so the environment is
// loaded straight back.
inline std::uint16_t X87TagWord() {
    struct {
        std::uint32_t control, status, tag, instructionOffset, instructionSelector, operandOffset, operandSelector;
    } environment;
    asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(environment));
    return static_cast<std::uint16_t>(environment.tag);
}

inline void PushX87(double value) { asm volatile("fldl %0" : : "m"(value)); }

inline std::uint32_t Mxcsr() { return _mm_getcsr(); }

// Keeps a test's changes to the x87 unit from leaking into the next: the
// stack emptied, then the control word given back.
class X87StateGuard {
public:
    X87StateGuard() = default;
    ~X87StateGuard() { asm volatile("fninit"); }

private:
    X87ControlWordGuard word_;
};
