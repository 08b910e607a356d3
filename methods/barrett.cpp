// barrett: Moller and Granlund's division of a two-word number by a
// normalised one-word divisor with a precomputed reciprocal ("Improved
// division by invariant integers", 2011, algorithm 4): the product is
// shifted so that the divisor's top bit is set, the quotient estimated from
// the reciprocal with one wide multiplication, and the remainder corrected
// at most twice.
#include "timing.h"

namespace {

// constant[0]: d = m << s; constant[1]: v = floor((2^128 - 1) / d) - 2^64;
// constant[2]: s, the leading zeros of m.
void Prepare(MethodOperands& op) {
    CopyOperands(op);
    const int shift = __builtin_clzll(op.m);
    const std::uint64_t d = op.m << shift;
    op.constant[0] = d;
    op.constant[1] = static_cast<std::uint64_t>(~static_cast<unsigned __int128>(0) / d);
    op.constant[2] = static_cast<std::uint64_t>(shift);
}

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    const std::uint64_t d = op.constant[0], v = op.constant[1], shift = op.constant[2];
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * op.preparedB[lane];
    const auto low = static_cast<std::uint64_t>(p);
    // u = p << shift in two words; the high word stays below d as a*b < m^2.
    const std::uint64_t u1 = static_cast<std::uint64_t>(p >> 64) << shift | (low >> 1 >> (63 - shift));
    const std::uint64_t u0 = low << shift;
    const unsigned __int128 q =
        static_cast<unsigned __int128>(v) * u1 + (static_cast<unsigned __int128>(u1) << 64 | u0);
    const std::uint64_t q1 = static_cast<std::uint64_t>(q >> 64) + 1;
    std::uint64_t r = u0 - q1 * d;
    if (r > static_cast<std::uint64_t>(q)) r += d;
    if (r >= d) r -= d;
    return r >> shift;
}

}  // namespace

extern const Method kBarrettMethod = {
    .name = "barrett",
    .domain = "m < 2^64",
    .largestModulus = ~std::uint64_t{0},
    .oddModulusOnly = false,
    .lanes = 1,
    .productsPerIteration = kScalarLanes,
    .needs = nullptr,
    .supported = Always,
    .prepare = Prepare,
    .throughput = ScalarThroughput<Product>,
    .latency = ScalarLatency<Product>,
    .result = PlainResult,
};
