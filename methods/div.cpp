// div: MUL for the 128-bit product, then DIV r64 divides it by m; the
// remainder is what DIV leaves in RDX. The quotient fits, as a, b < m.
#include "timing.h"

namespace {

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    std::uint64_t low, high, quotient, remainder;
    asm("mulq %[b]" : "=a"(low), "=d"(high) : "a"(a), [b] "rm"(op.preparedB[lane]));
    asm("divq %[m]" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), [m] "rm"(op.m));
    return remainder;
}

// Compiled: its multiplies and divisions (the multiplier's and the
// divider's share), not counted in the built loop.
constexpr MethodVariant kVariants[] = {
    {.name = "mulx", .supported = HasBmi2, .throughput = ScalarThroughputBmi2<Product>, .mix = ScalarMix({{Unit::Mulx, 1}, {Unit::Div, 1}})},
    {.name = "plain", .throughput = ScalarThroughput<Product>, .mix = ScalarMix({{Unit::Mulx, 1}, {Unit::Div, 1}})},
};

}  // namespace

extern const Method kDivMethod = {
    .name = "div",
    .domain = "m < 2^64",
    .largestModulus = ~std::uint64_t{0},
    .reference = true,
    .dividerTimed = true,
    .variants = kVariants,
    .prepare = CopyOperands,
    .latency = ScalarLatency<Product>,
};
