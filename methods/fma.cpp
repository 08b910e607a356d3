// fma: the double-precision method of van der Hoeven, Lecerf and Quintin
// (2014), eight lanes with AVX-512 or four with AVX2 and FMA. h = a*b rounded and l = fma(a, b,
// -h) hold the product exactly; q = round(h / m) is within 3/4 of h/m, so
// fma(-q, m, h) + l is exact and lies in (-m, m); one conditional addition
// finishes. Every value stays an integer below 2^52, so m < 2^50.
#include <immintrin.h>

#include "timing.h"

namespace {

constexpr int kVectorLanes = 4;
constexpr int kProducts = 32;  // an iteration: 8 vectors of AVX2, 4 of AVX-512
constexpr int kVectors = kProducts / kVectorLanes;

void Prepare(MethodOperands& op) {
    for (int lane = 0; lane < kMaxLanes; ++lane) {
        op.doubleA[lane] = static_cast<double>(op.a[lane]);
        op.doubleB[lane] = static_cast<double>(op.b[lane]);
    }
    op.doubleConstant[0] = static_cast<double>(op.m);
    op.doubleConstant[1] = 1.0 / static_cast<double>(op.m);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256d Product(__m256d a, __m256d b, __m256d m,
                                                                       __m256d inverse) {
    const __m256d high = _mm256_mul_pd(a, b);
    const __m256d low = _mm256_fmsub_pd(a, b, high);
    const __m256d q = _mm256_round_pd(_mm256_mul_pd(high, inverse), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d r = _mm256_add_pd(_mm256_fnmadd_pd(q, m, high), low);
    const __m256d negative = _mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_LT_OQ);
    return _mm256_add_pd(r, _mm256_and_pd(negative, m));
}

[[gnu::target("avx2,fma")]] std::int64_t ThroughputAvx2(MethodOperands& op) {
    const __m256d m = _mm256_set1_pd(op.doubleConstant[0]);
    const __m256d inverse = _mm256_set1_pd(op.doubleConstant[1]);
    __m256d results[kVectors];
    const std::uint64_t start = TscBefore();
    for (int iteration = 0; iteration < kMethodIterations; ++iteration) {
        for (int v = 0; v < kVectors; ++v) {
            __m256d a = _mm256_load_pd(op.doubleA + kVectorLanes * v);
            asm volatile("" : "+v"(a));
            results[v] = Product(a, _mm256_load_pd(op.doubleB + kVectorLanes * v), m, inverse);
            asm volatile("" : : "v"(results[v]));
        }
    }
    const std::uint64_t end = TscAfter();
    for (int v = 0; v < kVectors; ++v) _mm256_store_pd(op.doubleR + kVectorLanes * v, results[v]);
    return static_cast<std::int64_t>(end - start);
}

[[gnu::target("avx2,fma")]] std::int64_t Latency(MethodOperands& op, const CpuFeatures&) {
    const __m256d m = _mm256_set1_pd(op.doubleConstant[0]);
    const __m256d inverse = _mm256_set1_pd(op.doubleConstant[1]);
    const __m256d b = _mm256_set1_pd(op.doubleB[0]);
    __m256d x = _mm256_set1_pd(op.doubleA[0]);
    const std::uint64_t start = TscBefore();
    for (int step = 0; step < kLatencySteps; ++step) x = Product(x, b, m, inverse);
    asm volatile("" : : "v"(x));
    const std::uint64_t end = TscAfter();
    _mm256_store_pd(op.doubleR, x);
    return static_cast<std::int64_t>(end - start);
}

std::uint64_t Result(const MethodOperands& op, int lane) { return static_cast<std::uint64_t>(op.doubleR[lane]); }

// Each vector: two multiplies and two FMAs; a round, two adds and an
// unsigned minimum (AVX2, which has no such minimum: a compare, an and and
// two adds).
constexpr MethodVariant kVariants[] = {
    {.name = "avx512",
     .supported = HasAvx512,
     .lanes = 8,
     .throughput = AssemblyLoop<FmaThroughputAvx512>,
     .mix = {{Unit::Fma512, 4 * 4}, {Unit::Vector512, 4 * 4}, {Unit::Instruction, 4 * 9 + kLoopControl}},
     .loop = "FmaThroughputAvx512"},
    {.name = "avx2",
     .supported = HasAvx2,
     .lanes = kVectorLanes,
     .throughput = ThroughputAvx2,
     .mix = {{Unit::Fma256, 4 * kVectors}, {Unit::Vector256, 5 * kVectors}}},
};

}  // namespace

extern const Method kFmaMethod = {
    .name = "fma",
    .domain = "m < 2^50",
    .largestModulus = (std::uint64_t{1} << 50) - 1,
    .productsPerIteration = kProducts,
    .needs = "AVX2 and FMA",
    .variants = kVariants,
    .prepare = Prepare,
    .latency = Latency,
    .result = Result,
};
