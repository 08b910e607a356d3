// ifma: Montgomery multiplication in radix 2^52 with AVX-512 IFMA, eight
// lanes: VPMADD52LUQ and VPMADD52HUQ give the low and the high 52 bits of
// a 52-by-52-bit product, added to a third operand. Operands are in
// Montgomery form (times 2^52 mod m), converted outside the timed stretch.
#include <immintrin.h>

#include "timing.h"

namespace {

constexpr int kBits = 52;

// constant[0]: -1/m mod 2^52.
void Prepare(MethodOperands& op) {
    op.constant[0] = NegatedInverse(op.m, kBits);
    for (int lane = 0; lane < kMaxLanes; ++lane) {
        op.preparedA[lane] = ToMontgomery(op.a[lane], op.m, kBits);
        op.preparedB[lane] = ToMontgomery(op.b[lane], op.m, kBits);
    }
}

#define IFMA_TARGET gnu::target("avx512f,avx512ifma")

[[IFMA_TARGET, gnu::always_inline]] inline __m512i Product(__m512i a, __m512i b, __m512i m, __m512i inverse) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low = _mm512_madd52lo_epu64(zero, a, b);
    const __m512i high = _mm512_madd52hi_epu64(zero, a, b);
    const __m512i u = _mm512_madd52lo_epu64(zero, low, inverse);
    // low + low52(u*m) is 0 or 2^52; its carry joins the high half.
    const __m512i carry = _mm512_srli_epi64(_mm512_madd52lo_epu64(low, u, m), kBits);
    const __m512i t = _mm512_add_epi64(_mm512_madd52hi_epu64(high, u, m), carry);
    return _mm512_min_epu64(t, _mm512_sub_epi64(t, m));  // t - m unless that wraps
}

[[IFMA_TARGET]] std::int64_t Throughput(MethodOperands& op, const CpuFeatures&) {
    const __m512i m = _mm512_set1_epi64(static_cast<long long>(op.m));
    const __m512i inverse = _mm512_set1_epi64(static_cast<long long>(op.constant[0]));
    const __m512i b = _mm512_load_si512(op.preparedB);
    __m512i result;
    const std::uint64_t start = TscBefore();
    for (int iteration = 0; iteration < kMethodIterations; ++iteration) {
        __m512i a = _mm512_load_si512(op.preparedA);
        asm volatile("" : "+v"(a));
        result = Product(a, b, m, inverse);
        asm volatile("" : : "v"(result));
    }
    const std::uint64_t end = TscAfter();
    _mm512_store_si512(op.r, result);
    return static_cast<std::int64_t>(end - start);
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

bool Supported(const CpuFeatures& cpu) { return cpu.avx512ifma; }

}  // namespace

extern const Method kIfmaMethod = {
    .name = "ifma",
    .domain = "odd m < 2^52",
    .largestModulus = (std::uint64_t{1} << 52) - 1,
    .oddModulusOnly = true,
    .lanes = kMaxLanes,
    .productsPerIteration = kMaxLanes,
    .needs = "AVX512IFMA",
    .supported = Supported,
    .prepare = Prepare,
    .throughput = Throughput,
    .latency = Latency,
    .result = Result,
};
