// Other ways to compute the same modular product a*b mod m, each timed as
// the kernels are: a kernel run's iterations between two RDTSC readings, each of
// several independent products (throughput), or a chain of dependent
// products x <- x*b mod m (latency). One file per method; methods.cpp
// lists them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kernels.h"
#include "operands_layout.h"
#include "units.h"

constexpr int kMethodIterations = KERNEL_ITERATIONS_PER_RUN;
constexpr int kMaxLanes = METHOD_LANES;  // room for the widest method's iteration
// Dependent products in a latency run: as many as a kernel run has.
constexpr int kLatencySteps = KERNEL_ITERATIONS_PER_RUN * KERNEL_PRODUCTS_PER_ITERATION;

// One operand set, with what each method precomputes from it outside the
// timed stretch. Every lane shares the modulus.
struct alignas(64) MethodOperands {
    std::uint64_t a[kMaxLanes] = {};
    std::uint64_t b[kMaxLanes] = {};
    std::uint64_t m = 1;
    // Prepared by the method: its own forms of the operands and constants.
    alignas(64) std::uint64_t preparedA[kMaxLanes] = {};
    alignas(64) std::uint64_t preparedB[kMaxLanes] = {};
    alignas(64) std::uint64_t auxiliary[kMaxLanes] = {};  // per-lane constants
    alignas(64) double doubleA[kMaxLanes] = {};
    alignas(64) double doubleB[kMaxLanes] = {};
    std::uint64_t constant[4] = {};
    double doubleConstant[2] = {};
    // Left by the last timed run, in the method's own form; Result() turns
    // them into plain remainders.
    alignas(64) std::uint64_t r[kMaxLanes] = {};
    alignas(64) double doubleR[kMaxLanes] = {};
};

static_assert(offsetof(MethodOperands, a) == METHOD_A && offsetof(MethodOperands, b) == METHOD_B &&
              offsetof(MethodOperands, m) == METHOD_M && offsetof(MethodOperands, preparedA) == METHOD_PREPARED_A &&
              offsetof(MethodOperands, preparedB) == METHOD_PREPARED_B &&
              offsetof(MethodOperands, auxiliary) == METHOD_AUXILIARY &&
              offsetof(MethodOperands, doubleA) == METHOD_DOUBLE_A &&
              offsetof(MethodOperands, doubleB) == METHOD_DOUBLE_B &&
              offsetof(MethodOperands, constant) == METHOD_CONSTANT &&
              offsetof(MethodOperands, doubleConstant) == METHOD_DOUBLE_CONSTANT &&
              offsetof(MethodOperands, r) == METHOD_R && offsetof(MethodOperands, doubleR) == METHOD_DOUBLE_R);

// What the processor offers that a method may need, with the operating
// system's consent to use the wider registers (XSAVE state enabled).
struct CpuFeatures {
    bool bmi2 = false;
    bool avx2 = false;        // with FMA and the OS saving the YMM state
    bool avx512f = false;     // with the OS saving the ZMM state
    bool avx512ifma = false;  // with AVX512F
};

// Independent products of a scalar method's throughput iteration.
constexpr int kScalarLanes = 7;

// What a variant or a unit's leg needs, as a test of the features.
inline bool Always(const CpuFeatures&) { return true; }
inline bool HasBmi2(const CpuFeatures& cpu) { return cpu.bmi2; }
inline bool HasAvx2(const CpuFeatures& cpu) { return cpu.avx2; }
inline bool HasAvx512(const CpuFeatures& cpu) { return cpu.avx512f; }
inline bool HasAvx512Ifma(const CpuFeatures& cpu) { return cpu.avx512ifma; }

// Remainders as the timed run left them in r.
inline std::uint64_t PlainResult(const MethodOperands& op, int lane) { return op.r[lane]; }

// One build of a method's throughput loop, for the processors that have
// what it needs: the widest first in a method's list.
struct MethodVariant {
    const char* name;  // "avx512", "avx2", "mulx", "plain"
    bool (*supported)(const CpuFeatures&) = Always;
    int lanes = 1;  // products computed side by side
    std::int64_t (*throughput)(MethodOperands&) = nullptr;
    UnitMix mix;                 // what one iteration uses of each unit
    const char* loop = nullptr;  // the assembly routine that is the loop, which the instruction check decodes
};

// One method; the defaults are a scalar method's, which needs nothing of
// the processor and leaves plain remainders.
struct Method {
    const char* name;
    const char* domain;  // the moduli it is correct for, as text
    std::uint64_t largestModulus;
    bool oddModulusOnly = false;
    // Independent products of a throughput iteration, the same in every
    // variant, so that a run's ticks mean the same wherever it ran.
    int productsPerIteration = kScalarLanes;
    const char* needs = nullptr;  // what its narrowest variant needs of the processor, or nullptr
    bool reference = false;  // the row whose speed every other row's is given against (the plain DIV)
    bool dividerTimed = false;  // its time depends on its operands through the divider: its runs spread wider
    std::span<const MethodVariant> variants;  // the widest first
    // Precomputes and converts (outside the timed stretch).
    void (*prepare)(MethodOperands&);
    // Timed routines: the ticks between two RDTSC readings. A variant's
    // throughput leaves lane k's last product in r[k]; latency starts from
    // a[0] with b[0] and leaves the chain's end in r[0].
    std::int64_t (*latency)(MethodOperands&, const CpuFeatures&);
    // Lane k's remainder, in plain form, after a timed run.
    std::uint64_t (*result)(const MethodOperands&, int lane) = PlainResult;
};

// The variant that runs on cpu: the first it supports, or none.
const MethodVariant* ChosenVariant(const Method& method, const CpuFeatures& cpu);

// Every method, in the order of the table.
const std::vector<Method>& Methods();

// The method of that name, or nullptr.
const Method* FindMethod(const std::string& name);

// From CPUID leaf 1 ECX, leaf 7 EBX and XCR0 (zero when the OS has not
// enabled XGETBV): pure, so tests can feed it tables.
CpuFeatures DecodeCpuFeatures(std::uint32_t leaf1Ecx, std::uint32_t leaf7Ebx, std::uint64_t xcr0);

// This processor's and system's features.
CpuFeatures QueryCpuFeatures();

// Fills a, b (below m) and m for a method: lanes from a fixed seed.
void FillRandomOperands(MethodOperands& operands, std::uint64_t m, std::uint64_t seed);
