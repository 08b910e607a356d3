// montgomery: REDC on operands in Montgomery form (times 2^64 mod m), so
// that reducing a product takes two multiplications and no division. The
// conversions in and out lie outside the timed stretch.
#include "timing.h"

namespace {

// constant[0]: -1/m mod 2^64.
void Prepare(MethodOperands& op) {
    op.constant[0] = NegatedInverse(op.m, 64);
    for (int lane = 0; lane < kMaxLanes; ++lane) {
        op.preparedA[lane] = ToMontgomery(op.a[lane], op.m, 64);
        op.preparedB[lane] = ToMontgomery(op.b[lane], op.m, 64);
    }
}

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    const unsigned __int128 t = static_cast<unsigned __int128>(a) * op.preparedB[lane];
    const auto low = static_cast<std::uint64_t>(t);
    const std::uint64_t u = low * op.constant[0];
    // t + u*m is a multiple of 2^64: its low words cancel, with a carry
    // unless both are zero. The sum stays below 2m, which fits as m < 2^63.
    const std::uint64_t sum = static_cast<std::uint64_t>(t >> 64) +
                              static_cast<std::uint64_t>((static_cast<unsigned __int128>(u) * op.m) >> 64) + (low != 0);
    return sum >= op.m ? sum - op.m : sum;
}

std::uint64_t Result(const MethodOperands& op, int lane) { return FromMontgomery(op.r[lane], op.m, 64); }

// The assembly loop's instructions by unit, and all of them; the
// compiled one's multiplies.
constexpr MethodVariant kVariants[] = {
    {.name = "mulx",
     .supported = HasBmi2,
     .throughput = AssemblyLoop<MontgomeryThroughputMulx>,
     .mix = ScalarMix({{Unit::Mulx, 2}, {Unit::Imul, 1}, {Unit::Alu, 4}}, 11),
     .loop = "MontgomeryThroughputMulx"},
    {.name = "plain", .throughput = ScalarThroughput<Product>, .mix = ScalarMix({{Unit::Mulx, 2}, {Unit::Imul, 1}})},
};

}  // namespace

extern const Method kMontgomeryMethod = {
    .name = "montgomery",
    .domain = "odd m < 2^63",
    .largestModulus = (std::uint64_t{1} << 63) - 1,
    .oddModulusOnly = true,
    .variants = kVariants,
    .prepare = Prepare,
    .latency = ScalarLatency<Product>,
    .result = Result,
};
