// The x87 control word: read it, set it, and keep a caller's word across a
// stretch that changes it. The kernels' mode rounds toward zero, and the C
// library's printf and long doubles follow the x87 rounding mode, so every
// stretch that sets it gives the caller's word back.
#pragma once

#include <cstdint>

inline std::uint16_t X87ControlWord() {
    std::uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

inline void SetX87ControlWord(std::uint16_t word) { asm volatile("fldcw %0" : : "m"(word)); }

// Saves the control word now and loads it back when it goes.
class X87ControlWordGuard {
public:
    X87ControlWordGuard() : saved_(X87ControlWord()) {}
    ~X87ControlWordGuard() { SetX87ControlWord(saved_); }
    X87ControlWordGuard(const X87ControlWordGuard&) = delete;
    X87ControlWordGuard& operator=(const X87ControlWordGuard&) = delete;

private:
    std::uint16_t saved_;
};
