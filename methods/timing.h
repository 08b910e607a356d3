// The timed loops all methods share, and the barriers that keep the
// compiler from hoisting or dropping the work: every iteration reads its
// operands through an opaque register and hands its result to an opaque
// use, so each product is computed again, every time.
#pragma once

#include <x86intrin.h>

#include <cstdint>

#include "method.h"

// The time-stamp counter at the start and at the end of the timed work.
// RDTSC waits for nothing: the fences keep the last products of what ran
// before out of the interval, and the end reading from being taken while
// the work's own last products are still queued.
[[gnu::always_inline]] inline std::uint64_t TscBefore() {
    _mm_lfence();
    const std::uint64_t ticks = __rdtsc();
    _mm_lfence();
    return ticks;
}

[[gnu::always_inline]] inline std::uint64_t TscAfter() {
    _mm_lfence();
    return __rdtsc();
}

template <class T>
[[gnu::always_inline]] inline void Opaque(T& value) {
    asm volatile("" : "+r"(value));
}

template <class T>
[[gnu::always_inline]] inline void Use(const T& value) {
    asm volatile("" : : "r"(value));
}

// A scalar method's product of lane's a and b, both in the method's form.
using ScalarProduct = std::uint64_t (*)(std::uint64_t a, int lane, const MethodOperands& op);

// Seven independent scalar products an iteration.
template <ScalarProduct Product>
[[gnu::always_inline]] inline std::int64_t TimeScalarThroughput(MethodOperands& op) {
    std::uint64_t results[kScalarLanes];
    const std::uint64_t start = TscBefore();
    for (int iteration = 0; iteration < kMethodIterations; ++iteration) {
        for (int lane = 0; lane < kScalarLanes; ++lane) {
            std::uint64_t a = op.preparedA[lane];
            Opaque(a);
            results[lane] = Product(a, lane, op);
            Use(results[lane]);
        }
    }
    const std::uint64_t end = TscAfter();
    for (int lane = 0; lane < kScalarLanes; ++lane) op.r[lane] = results[lane];
    return static_cast<std::int64_t>(end - start);
}

// x <- x*b mod m with lane 0's b, each product waiting for the one before.
template <ScalarProduct Product>
[[gnu::always_inline]] inline std::int64_t TimeScalarLatency(MethodOperands& op) {
    std::uint64_t x = op.preparedA[0];
    const std::uint64_t start = TscBefore();
    for (int step = 0; step < kLatencySteps; ++step) x = Product(x, 0, op);
    Use(x);
    const std::uint64_t end = TscAfter();
    op.r[0] = x;
    return static_cast<std::int64_t>(end - start);
}

// A scalar method's latency routine, compiled twice, plainly and with BMI2
// (MULX for the wide multiplications), chosen at run time.
template <ScalarProduct Product>
[[gnu::target("bmi2")]] std::int64_t ScalarLatencyBmi2(MethodOperands& op) {
    return TimeScalarLatency<Product>(op);
}

// A compiled throughput variant, plain or with BMI2.
template <ScalarProduct Product>
std::int64_t ScalarThroughput(MethodOperands& op) {
    return TimeScalarThroughput<Product>(op);
}

template <ScalarProduct Product>
[[gnu::target("bmi2")]] std::int64_t ScalarThroughputBmi2(MethodOperands& op) {
    return TimeScalarThroughput<Product>(op);
}

template <ScalarProduct Product>
std::int64_t ScalarLatency(MethodOperands& op, const CpuFeatures& cpu) {
    return cpu.bmi2 ? ScalarLatencyBmi2<Product>(op) : TimeScalarLatency<Product>(op);
}

// An assembly loop's own instructions an iteration: the count's DEC and
// the branch back, which the front end passes as one.
constexpr int kLoopControl = 1;

// A scalar mix: what one product uses, times the products of an
// iteration; with instructions, the loop's every instruction too.
constexpr UnitMix ScalarMix(std::initializer_list<std::pair<Unit, int>> perProduct, int instructions = 0) {
    UnitMix mix;
    for (const auto& [unit, count] : perProduct) mix.perIteration[static_cast<std::size_t>(unit)] += count * kScalarLanes;
    if (instructions) mix.perIteration[static_cast<std::size_t>(Unit::Instruction)] = instructions * kScalarLanes + kLoopControl;
    return mix;
}

// The throughput loops in assembly.
extern "C" std::int64_t X87ThroughputMulx(MethodOperands* op);
extern "C" std::int64_t BarrettThroughputMulx(MethodOperands* op);
extern "C" std::int64_t ShoupThroughputMulx(MethodOperands* op);
extern "C" std::int64_t MontgomeryThroughputMulx(MethodOperands* op);
extern "C" std::int64_t FmaThroughputAvx512(MethodOperands* op);
extern "C" std::int64_t IfmaThroughputAvx512(MethodOperands* op);

template <std::int64_t (*Loop)(MethodOperands*)>
std::int64_t AssemblyLoop(MethodOperands& op) {
    return Loop(&op);
}

// t / 2^bits mod m for odd m: out of the Montgomery form.
inline std::uint64_t FromMontgomery(std::uint64_t t, std::uint64_t m, int bits) {
    unsigned __int128 value = t % m;
    for (int bit = 0; bit < bits; ++bit) value = (value & 1 ? value + m : value) >> 1;
    return static_cast<std::uint64_t>(value);
}

// -1/m mod 2^bits for odd m, by Newton's iteration: each step doubles the
// correct low bits, from 3 for any odd m, so five steps give 96.
inline std::uint64_t NegatedInverse(std::uint64_t m, int bits) {
    std::uint64_t inverse = m;
    for (int step = 0; step < 5; ++step) inverse *= 2 - m * inverse;
    const std::uint64_t mask = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
    return (0 - inverse) & mask;
}

// a * 2^bits mod m: into the Montgomery form.
inline std::uint64_t ToMontgomery(std::uint64_t a, std::uint64_t m, int bits) {
    return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a % m) << bits) % m);
}

// Operands used as they are.
inline void CopyOperands(MethodOperands& op) {
    for (int lane = 0; lane < kMaxLanes; ++lane) {
        op.preparedA[lane] = op.a[lane];
        op.preparedB[lane] = op.b[lane];
    }
}
