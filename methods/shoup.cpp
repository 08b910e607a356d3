// shoup: b fixed, with b' = floor(b * 2^64 / m) precomputed, as number
// theoretic transforms use it: the high word of a*b' is the quotient or
// one less, and one conditional subtraction finishes.
#include "timing.h"

namespace {

void Prepare(MethodOperands& op) {
    CopyOperands(op);
    for (int lane = 0; lane < kMaxLanes; ++lane)
        op.auxiliary[lane] = static_cast<std::uint64_t>((static_cast<unsigned __int128>(op.b[lane]) << 64) / op.m);
}

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * op.auxiliary[lane]) >> 64);
    const std::uint64_t r = a * op.preparedB[lane] - q * op.m;  // below 2m: fits as m < 2^63
    return r >= op.m ? r - op.m : r;
}

// The assembly loop's instructions by unit, and all of them; the
// compiled one's multiplies (MUL for the high word).
constexpr MethodVariant kVariants[] = {
    {.name = "mulx",
     .supported = HasBmi2,
     .throughput = AssemblyLoop<ShoupThroughputMulx>,
     .mix = ScalarMix({{Unit::Mulx, 1}, {Unit::Imul, 2}, {Unit::Alu, 3}}, 9),
     .loop = "ShoupThroughputMulx"},
    {.name = "plain", .throughput = ScalarThroughput<Product>, .mix = ScalarMix({{Unit::Mulx, 1}, {Unit::Imul, 2}})},
};

}  // namespace

extern const Method kShoupMethod = {
    .name = "shoup",
    .domain = "m < 2^63",
    .largestModulus = (std::uint64_t{1} << 63) - 1,
    .variants = kVariants,
    .prepare = Prepare,
    .latency = ScalarLatency<Product>,
};
