// ifma: Montgomery multiplication in radix 2^52 with AVX-512 IFMA, eight
// lanes a vector: VPMADD52LUQ and VPMADD52HUQ give the low and the high 52
// bits of a 52-by-52-bit product, added to a third operand. Four of them
// a product: the low half of u*m is not computed, as low + lo52(u*m) is
// 2^52 unless low is 0. Operands are in Montgomery form (times 2^52 mod
// m), converted outside the timed stretch.
#include <immintrin.h>

#include "timing.h"

namespace {

constexpr int kBits = 52;

// constant[0]: -1/m mod 2^52; constant[1]: 1, for the carry.
void Prepare(MethodOperands& op) {
    op.constant[0] = NegatedInverse(op.m, kBits);
    op.constant[1] = 1;
    for (int lane = 0; lane < kMaxLanes; ++lane) {
        op.preparedA[lane] = ToMontgomery(op.a[lane], op.m, kBits);
        op.preparedB[lane] = ToMontgomery(op.b[lane], op.m, kBits);
    }
}

#define IFMA_TARGET gnu::target("avx512f,avx512ifma")

[[IFMA_TARGET, gnu::always_inline]] inline __m512i Product(__m512i a, __m512i b, __m512i m, __m512i inverse) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = _mm512_madd52lo_epu64(zero, a, b);
    const __m512i u = _mm512_madd52lo_epu64(zero, low, inverse);
    const __m512i carry = _mm512_min_epu64(low, _mm512_set1_epi64(1));  // low + lo52(u*m) is 2^52 unless low is 0
    const __m512i t = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(carry, a, b), u, m);
    return _mm512_min_epu64(t, _mm512_sub_epi64(t, m));  // t - m unless that wraps
}

[[IFMA_TARGET]] std::int64_t Latency(MethodOperands& op, const CpuFeatures&) {
    const __m512i m = _mm512_set1_epi64(static_cast<long long>(op.m));
    const __m512i inverse = _mm512_set1_epi64(static_cast<long long>(op.constant[0]));
    const __m512i b = _mm512_set1_epi64(static_cast<long long>(op.preparedB[0]));
    __m512i x = _mm512_set1_epi64(static_cast<long long>(op.preparedA[0]));
    const std::uint64_t start = TscBefore();
    for (int step = 0; step < kLatencySteps; ++step) x = Product(x, b, m, inverse);
    asm volatile("" : : "v"(x));
    const std::uint64_t end = TscAfter();
    _mm512_store_si512(op.r, x);
    return static_cast<std::int64_t>(end - start);
}

std::uint64_t Result(const MethodOperands& op, int lane) { return FromMontgomery(op.r[lane], op.m, kBits); }

// Each vector: four IFMAs; three mins and a subtraction.
constexpr MethodVariant kVariants[] = {
    {.name = "avx512",
     .supported = HasAvx512Ifma,
     .lanes = 8,
     .throughput = AssemblyLoop<IfmaThroughputAvx512>,
     .mix = {{Unit::Ifma512, 4 * 4}, {Unit::Vector512, 3 * 4}, {Unit::Instruction, 4 * 9 + kLoopControl}},
     .loop = "IfmaThroughputAvx512"},
};

}  // namespace

extern const Method kIfmaMethod = {
    .name = "ifma",
    .domain = "odd m < 2^52",
    .largestModulus = (std::uint64_t{1} << 52) - 1,
    .oddModulusOnly = true,
    .productsPerIteration = kMaxLanes,
    .needs = "AVX512IFMA",
    .variants = kVariants,
    .prepare = Prepare,
    .latency = Latency,
    .result = Result,
};
