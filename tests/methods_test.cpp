// Every modular-multiplication method against unsigned __int128, over its
// whole domain, through its own timed routines, in every variant this
// processor can run: the remainders checked are the ones a timed run
// leaves behind, so a routine that skipped its work would fail here too.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "method.h"

namespace {

std::uint64_t Reference(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

// Runs method's timed routines on operands and compares every lane's
// remainder, and the end of the latency chain, with the reference.
struct Variant {
    const Method* method;
    const MethodVariant* variant;
};

void ExpectCorrect(const Variant& tried, MethodOperands operands) {
    const Method& method = *tried.method;
    method.prepare(operands);
    std::memset(operands.r, 0xA5, sizeof operands.r);
    std::fill(std::begin(operands.doubleR), std::end(operands.doubleR), -1.0);
    tried.variant->throughput(operands);
    for (int lane = 0; lane < method.productsPerIteration; ++lane) {
        const std::uint64_t a = operands.a[lane], b = operands.b[lane], m = operands.m;
        ASSERT_EQ(method.result(operands, lane), Reference(a, b, m)) << method.name << " " << tried.variant->name << ": "
                                                                     << a << " * " << b << " mod " << m << " (lane "
                                                                     << lane << ")";
    }
}

void ExpectCorrectChain(const Method& method, MethodOperands operands, const CpuFeatures& cpu) {
    method.prepare(operands);
    std::memset(operands.r, 0xA5, sizeof operands.r);
    method.latency(operands, cpu);
    std::uint64_t x = operands.a[0] % operands.m;
    for (int step = 0; step < kLatencySteps; ++step) x = Reference(x, operands.b[0], operands.m);
    ASSERT_EQ(method.result(operands, 0), x) << method.name << ": " << kLatencySteps << " times * " << operands.b[0]
                                             << " from " << operands.a[0] << " mod " << operands.m;
}

// The moduli worth trying for a method: the smallest valid ones, the
// largest, and round sizes in between.
std::vector<std::uint64_t> EdgeModuli(const Method& method) {
    std::vector<std::uint64_t> moduli = {1, 3, 5, 7, 255, 65535, 4294967295u, 4294967297u};
    if (!method.oddModulusOnly) moduli.insert(moduli.end(), {2, 4, 1u << 20, std::uint64_t{1} << 40});
    const std::uint64_t top = method.largestModulus;
    moduli.insert(moduli.end(), {top, top - 2, top / 2 + 1, top / 3});
    std::vector<std::uint64_t> valid;
    for (std::uint64_t m : moduli)
        if (m >= 1 && m <= top && (!method.oddModulusOnly || (m & 1))) valid.push_back(m);
    return valid;
}

class MethodTest : public testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        cpu_ = QueryCpuFeatures();
        if (!GetParam().variant->supported(cpu_)) {
            std::cout << "[  SKIPPED ] " << GetParam().method->name << " " << GetParam().variant->name
                      << ": not supported here\n";
            GTEST_SKIP() << GetParam().variant->name << " is not supported here";
        }
    }
    CpuFeatures cpu_;
};

TEST_P(MethodTest, EdgeValuesAtEveryEdgeModulus) {
    const Method& method = *GetParam().method;
    for (std::uint64_t m : EdgeModuli(method)) {
        const std::uint64_t edges[][2] = {{0, 0},         {0, m - 1},     {1, 1},         {1, m - 1},
                                          {m - 1, m - 1}, {m - 2, m - 1}, {m - 2, m - 2}, {m / 2, m - 1}};
        MethodOperands operands;
        operands.m = m;
        for (int lane = 0; lane < kMaxLanes; ++lane) {
            operands.a[lane] = edges[lane % 8][0] % m;  // m - 2 wraps when m is 1
            operands.b[lane] = edges[lane % 8][1] % m;
        }
        ExpectCorrect(GetParam(), operands);
        if (HasFatalFailure()) return;
        std::swap(operands.a, operands.b);
        ExpectCorrect(GetParam(), operands);
        if (HasFatalFailure()) return;
    }
}

// a*b a multiple of m though neither a nor b is 0: the remainder is 0, not
// m, which a final correction that compares with > instead of >= returns.
TEST_P(MethodTest, ProductsThatAreMultiplesOfTheModulusLeaveZero) {
    const Method& method = *GetParam().method;
    const std::uint64_t triples[][3] = {
        {2, 3, 6},
        {3, 5, 15},
        {1023, 1100586419201, (std::uint64_t{1} << 50) - 1},  // 2^50 - 1 = 1023 * 1100586419201
        {2147483649, 2147483647, (std::uint64_t{1} << 62) - 1},
        {5841766656398140290u, 8550832287438039515u, 9355616502726325587u},
    };
    for (const auto& [a, b, m] : triples) {
        if (m > method.largestModulus || (method.oddModulusOnly && m % 2 == 0)) continue;
        MethodOperands operands;
        operands.m = m;
        for (int lane = 0; lane < kMaxLanes; ++lane) operands.a[lane] = a, operands.b[lane] = b;
        ExpectCorrect(GetParam(), operands);
        if (HasFatalFailure()) return;
    }
}

TEST_P(MethodTest, RandomTriplesAtSeveralModulusSizes) {
    const Method& method = *GetParam().method;
    std::mt19937_64 random(20261213);
    for (int bits : {2, 8, 16, 31, 32, 33, 40, 48, 50, 52, 56, 62, 63, 64}) {
        const std::uint64_t highest = bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
        if (highest > method.largestModulus) continue;
        for (int batch = 0; batch < 100; ++batch) {
            // A modulus of exactly that many bits, odd where it must be.
            std::uint64_t m = (random() & highest) | (highest ^ (highest >> 1));
            if (method.oddModulusOnly) m |= 1;
            MethodOperands operands;
            FillRandomOperands(operands, m, random());
            // Every other batch from the top sixteenth below m, where the
            // products, and the rounding errors, are largest.
            if (batch % 2)
                for (int lane = 0; lane < kMaxLanes; ++lane) {
                    operands.a[lane] = m - 1 - operands.a[lane] / 16;
                    operands.b[lane] = m - 1 - operands.b[lane] / 16;
                }
            ExpectCorrect(GetParam(), operands);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_P(MethodTest, LatencyChainsEndWhereTheReferenceDoes) {
    const Method& method = *GetParam().method;
    std::mt19937_64 random(64);
    for (std::uint64_t m :
         {std::uint64_t{3}, std::uint64_t{1000003}, (std::uint64_t{1} << 50) - 27, method.largestModulus}) {
        if (m > method.largestModulus || (method.oddModulusOnly && !(m & 1))) continue;
        MethodOperands operands;
        FillRandomOperands(operands, m, random());
        ExpectCorrectChain(method, operands, cpu_);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodTest, testing::ValuesIn([] {
                             std::vector<Variant> variants;
                             for (const Method& method : Methods())
                                 for (const MethodVariant& variant : method.variants)
                                     variants.push_back({&method, &variant});
                             return variants;
                         }()),
                         [](const testing::TestParamInfo<Variant>& info) {
                             return std::string(info.param.method->name) + "_" + info.param.variant->name;
                         });

// CPUID's bits and the OS's consent, decoded from tables.
TEST(CpuFeatures, VectorMethodsNeedTheInstructionsAndTheSavedState) {
    constexpr std::uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28, kFma = 1u << 12;
    constexpr std::uint32_t kBmi2 = 1u << 8, kAvx2 = 1u << 5, kAvx512f = 1u << 16, kIfma = 1u << 21;
    constexpr std::uint64_t kYmm = 0x7, kZmm = 0xE7;
    struct Case {
        std::uint32_t ecx, ebx;
        std::uint64_t xcr0;
        bool bmi2, avx2, avx512f, ifma;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, false, false},
        {kOsxsave | kAvx | kFma, kBmi2 | kAvx2, kYmm, true, true, false, false},
        {kOsxsave | kAvx | kFma, kAvx2 | kAvx512f | kIfma, kZmm, false, true, true, true},
        {kOsxsave | kAvx | kFma, kAvx2 | kAvx512f, kZmm, false, true, true, false},
        {kOsxsave | kAvx | kFma, kAvx2 | kAvx512f | kIfma, kYmm, false, true, false, false},  // the OS saves no ZMM
        {kAvx | kFma, kAvx2 | kAvx512f | kIfma, kZmm, false, false, false, false},  // no OSXSAVE: XCR0 unknown
        {kOsxsave | kAvx, kAvx2, kYmm, false, false, false, false},                 // no FMA
        {kOsxsave | kAvx | kFma, kAvx2 | kIfma, kZmm, false, true, false, false},    // IFMA without AVX512F
    };
    for (const Case& c : cases) {
        const CpuFeatures features = DecodeCpuFeatures(c.ecx, c.ebx, c.xcr0);
        EXPECT_EQ(features.bmi2, c.bmi2) << std::hex << c.ecx << " " << c.ebx << " " << c.xcr0;
        EXPECT_EQ(features.avx2, c.avx2) << std::hex << c.ecx << " " << c.ebx << " " << c.xcr0;
        EXPECT_EQ(features.avx512f, c.avx512f) << std::hex << c.ecx << " " << c.ebx << " " << c.xcr0;
        EXPECT_EQ(features.avx512ifma, c.ifma) << std::hex << c.ecx << " " << c.ebx << " " << c.xcr0;
    }
}

}  // namespace

namespace {

// The bound's arithmetic on round unit costs.
TEST(UnitBound, TheBusiestPortOverTheProductsOfAnIteration) {
    UnitCosts costs{};
    const auto cost = [&](Unit unit, double cycles) { costs[static_cast<std::size_t>(unit)] = cycles; };
    cost(Unit::Alu, 0.25);
    cost(Unit::Imul, 0.5);
    cost(Unit::Mulx, 1.0);
    cost(Unit::Div, 20);
    cost(Unit::Fma512, 0.5);
    cost(Unit::Vector512, 0.25);
    const struct {
        UnitMix mix;
        int products;
        double cycles;
        Port port;
    } cases[] = {
        // IMUL and MULX share the multiplier: 7 * 1 + 14 * 0.5 over 7; the
        // ALUs, 21 * 0.25 / 7, run beside it.
        {{{Unit::Mulx, 7}, {Unit::Imul, 14}, {Unit::Alu, 21}}, 7, 2.0, Port::Multiplier},
        // Until they bind: 70 * 0.25 / 7.
        {{{Unit::Mulx, 7}, {Unit::Imul, 14}, {Unit::Alu, 70}}, 7, 2.5, Port::Alus},
        {{{Unit::Mulx, 7}, {Unit::Div, 7}}, 7, 20, Port::Divider},
        // Vectors: 16 FMAs of 0.5 over 32 products, beside 12 * 0.25 / 32
        // on the vector ALUs.
        {{{Unit::Fma512, 16}, {Unit::Vector512, 12}}, 32, 0.25, Port::FmaPipes},
        {{{Unit::Fma512, 4}, {Unit::Vector512, 16}}, 32, 0.125, Port::VectorAlus},
    };
    for (const auto& c : cases) {
        const std::optional<UnitBound> bound = BoundOf(c.mix, c.products, costs);
        ASSERT_TRUE(bound) << c.cycles;
        EXPECT_DOUBLE_EQ(bound->cycles, c.cycles);
        EXPECT_EQ(bound->port, c.port) << c.cycles;
    }
    // A unit the processor lacks gives no bound; nor does an empty mix.
    EXPECT_FALSE(BoundOf({{Unit::Ifma512, 16}}, 32, costs));
    EXPECT_FALSE(BoundOf({{Unit::Fma512, 16}, {Unit::Vector256, 4}}, 32, costs));
    EXPECT_FALSE(BoundOf({}, 7, costs));
}

}  // namespace
