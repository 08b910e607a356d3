// Reading and setting the calling thread's x87 and SSE state, for tests.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

inline std::uint16_t X87ControlWord() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void SetX87ControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// The tag word of the x87 environment: 0xFFFF when every register of the
// stack is empty. FNSTENV masks all exceptions, so the environment is
// loaded straight back.
inline std::uint16_t X87TagWord() {
    struct {
        std::uint32_t control, status, tag, instructionOffset, instructionSelector, operandOffset,
            operandSelector;
    } environment;
    asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(environment));
    return static_cast<std::uint16_t>(environment.tag);
}

inline void PushX87(double value) { asm volatile("fldl %0" : : "m"(value)); }

inline std::uint32_t Mxcsr() { return _mm_getcsr(); }

// Keeps a test's changes to the x87 control word from leaking into the next.
class X87ControlWordGuard {
public:
    X87ControlWordGuard() : saved_(X87ControlWord()) {}
    ~X87ControlWordGuard() {
        asm volatile("fninit");
        SetX87ControlWord(saved_);
    }
    X87ControlWordGuard(const X87ControlWordGuard&) = delete;
    X87ControlWordGuard& operator=(const X87ControlWordGuard&) = delete;

private:
    std::uint16_t saved_;
};
