// int128: whatever the compiler makes of a 128-bit product and remainder
// (GCC and Clang call the runtime's 128-by-128-bit division).
#include "timing.h"

namespace {

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * op.preparedB[lane] % op.m);
}

// Compiled: its multiplies and divisions (the multiplier's and the
// divider's share), not counted in the built loop.
constexpr MethodVariant kVariants[] = {
    {.name = "mulx", .supported = HasBmi2, .throughput = ScalarThroughputBmi2<Product>, .mix = ScalarMix({{Unit::Mulx, 1}, {Unit::Div, 1}})},
    {.name = "plain", .throughput = ScalarThroughput<Product>, .mix = ScalarMix({{Unit::Mulx, 1}, {Unit::Div, 1}})},
};

}  // namespace

extern const Method kInt128Method = {
    .name = "int128",
    .domain = "m < 2^64",
    .largestModulus = ~std::uint64_t{0},
    .dividerTimed = true,
    .variants = kVariants,
    .prepare = CopyOperands,
    .latency = ScalarLatency<Product>,
};
