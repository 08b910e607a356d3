// barrett: Moller and Granlund's division of a two-word number by a
// normalised one-word divisor with a precomputed reciprocal ("Improved
// division by invariant integers", 2011, algorithm 4): the product is
// scaled so that the divisor's top bit is set, the quotient estimated from
// the reciprocal with one wide multiplication, and the remainder corrected
// at most twice. The fixed operand b is scaled once, outside the timed
// stretch: b * 2^s still fits in 64 bits as b < m, so a * (b * 2^s) is the
// scaled product itself and no product is shifted in the loop.
#include "timing.h"

namespace {

// constant[0]: d = m << s; constant[1]: v = floor((2^128 - 1) / d) - 2^64;
// constant[2]: s, the leading zeros of m; preparedB: b << s.
void Prepare(MethodOperands& op) {
    CopyOperands(op);
    const int shift = __builtin_clzll(op.m);
    const std::uint64_t d = op.m << shift;
    op.constant[0] = d;
    op.constant[1] = static_cast<std::uint64_t>(~static_cast<unsigned __int128>(0) / d);
    op.constant[2] = static_cast<std::uint64_t>(shift);
    for (int lane = 0; lane < kMaxLanes; ++lane) op.preparedB[lane] = (op.b[lane] % op.m) << shift;
}

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    const std::uint64_t d = op.constant[0], v = op.constant[1];
    // u = a * b * 2^s in two words; the high word stays below d as a*b < m^2.
    const unsigned __int128 u = static_cast<unsigned __int128>(a) * op.preparedB[lane];
    const auto u1 = static_cast<std::uint64_t>(u >> 64);
    const auto u0 = static_cast<std::uint64_t>(u);
    const unsigned __int128 q = static_cast<unsigned __int128>(v) * u1 + u;
    const std::uint64_t q1 = static_cast<std::uint64_t>(q >> 64) + 1;
    std::uint64_t r = u0 - q1 * d;
    // A branch, not a mask: it is taken for 95% to 100% of random operands,
    // so it is predicted even where operands do not repeat; the masked form
    // measured 5.06 cycles a product against 4.29.
    if (r > static_cast<std::uint64_t>(q)) r += d;
    if (r >= d) r -= d;
    return r >> op.constant[2];
}

// The assembly loop's instructions by unit, and all of them; the
// compiled one's multiplies.
constexpr MethodVariant kVariants[] = {
    {.name = "mulx",
     .supported = HasBmi2,
     .throughput = AssemblyLoop<BarrettThroughputMulx>,
     .mix = ScalarMix({{Unit::Mulx, 2}, {Unit::Imul, 1}, {Unit::Alu, 9}}, 14),
     .loop = "BarrettThroughputMulx"},
    {.name = "plain", .throughput = ScalarThroughput<Product>, .mix = ScalarMix({{Unit::Mulx, 2}, {Unit::Imul, 1}})},
};

}  // namespace

extern const Method kBarrettMethod = {
    .name = "barrett",
    .domain = "m < 2^64",
    .largestModulus = ~std::uint64_t{0},
    .variants = kVariants,
    .prepare = Prepare,
    .latency = ScalarLatency<Product>,
};
