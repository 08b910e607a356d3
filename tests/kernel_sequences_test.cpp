// The two instruction sequences the kernels are built from, run by small
// test routines assembled from the same macros, on operands other than the
// kernels' fixed 700, 500 and 100.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "kernels.h"
#include "test_routines.h"
#include "x87_state.h"

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

constexpr u64 kMax = ~u64{0};
constexpr u64 kIntegerIndefinite = u64{1} << 63;

SequenceTestOperands& Operands() { return GlobalSequenceTestOperands; }

struct LowProductCase {
    u64 x, y, expected;
};

// Each row runs in lane 0 with its neighbour in lane 1, so a lane that
// leaked into the other would show.
TEST(LowProductSequence, GivesTheLow64BitsOnEdgeValues) {
    const LowProductCase cases[] = {
        {kMax, kMax, 1},
        {kMax, 2, kMax - 1},
        {u64{1} << 32, u64{1} << 32, 0},
        {(u64{1} << 32) + 1, (u64{1} << 32) + 1, (u64{1} << 33) + 1},
        {0, kMax, 0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE00000001},
        {700, 700, 490000},
    };
    const std::size_t count = std::size(cases);
    for (std::size_t i = 0; i < count; ++i) {
        const LowProductCase& lane0 = cases[i];
        const LowProductCase& lane1 = cases[(i + 1) % count];
        Operands() = SequenceTestOperands{{lane0.x, lane1.x}, {lane0.y, lane1.y}, {0xAA, 0xBB}, 0, 0, 0, 0};
        LowProductOfTestOperands();
        EXPECT_EQ(Operands().Product[0], lane0.expected) << "row " << i;
        EXPECT_EQ(Operands().Product[1], lane1.expected) << "row " << (i + 1) % count;
    }
}

TEST(LowProductSequence, MatchesInt128OnRandomPairs) {
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 2000; ++i) {
        const u64 x0 = random(), y0 = random(), x1 = random(), y1 = random();
        Operands().X[0] = x0;
        Operands().X[1] = x1;
        Operands().Y[0] = y0;
        Operands().Y[1] = y1;
        LowProductOfTestOperands();
        ASSERT_EQ(Operands().Product[0], static_cast<u64>(u128{x0} * y0)) << x0 << " * " << y0;
        ASSERT_EQ(Operands().Product[1], static_cast<u64>(u128{x1} * y1)) << x1 << " * " << y1;
    }
}

class X87QuotientSequence : public testing::Test {
protected:
    void SetUp() override { SetKernelFpuMode(); }

    static u64 Quotient(u64 a, u64 b, u64 m) {
        Operands().A = a;
        Operands().B = b;
        Operands().M = m;
        Operands().Q = 0x5555;
        X87QuotientOfTestOperands();
        return Operands().Q;
    }

    static u64 Floor(u64 a, u64 b, u64 m) { return static_cast<u64>(u128{a} * b / m); }

private:
    X87StateGuard guard_;
};

struct QuotientCase {
    u64 a, b, m;
};

// A, B and M below 2^63, M at least 1, A*B below 2^64, floor below 2^63:
// the quotient is exactly the floor.
TEST_F(X87QuotientSequence, IsTheFloorWhereTheProductFits) {
    const QuotientCase cases[] = {
        {700, 700, 100},
        {500, 700, 100},
        {7, 3, 2},
        {1, 1, 2},
        {(u64{1} << 63) - 1, 1, 1},
        {0xFFFFFFFF, 0xFFFFFFFF, 3},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE},
        {(u64{1} << 62) + 1, 3, (u64{1} << 62) + 2},
        {(u64{1} << 63) - 1, 2, 3},
        {0, 12345, 7},
    };
    for (const QuotientCase& c : cases)
        EXPECT_EQ(Quotient(c.a, c.b, c.m), Floor(c.a, c.b, c.m)) << c.a << " * " << c.b << " / " << c.m;

    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const u64 a = random() >> (32 + random() % 32);
        const u64 b = random() >> (32 + random() % 32);
        const u64 m = (random() >> (1 + random() % 63)) | 1;
        if (Floor(a, b, m) >= kIntegerIndefinite) continue;
        ASSERT_EQ(Quotient(a, b, m), Floor(a, b, m)) << a << " * " << b << " / " << m;
    }
}

// Beyond 2^64 the product keeps only 64 significant bits, and nothing
// corrects the quotient: it may fall below the floor, by a few at most.
TEST_F(X87QuotientSequence, MayFallBelowTheFloorOnceTheProductReaches2To64) {
    // (2^32+1)^2 = 2^64 + 2^33 + 1 needs 65 bits and is 641 * 6700417 * (2^32+1):
    // the dropped low bit takes the quotient just under a whole number.
    const u64 f = (u64{1} << 32) + 1;
    EXPECT_EQ(Quotient(f, f, 641), Floor(f, f, 641) - 1);

    std::mt19937_64 random(11);
    for (int i = 0; i < 2000; ++i) {
        // A and B in [2^32, 2^62), so A*B is at least 2^64; M chosen to
        // keep the floor below 2^62.
        const u64 a = (random() >> 2) | (u64{1} << 32);
        const u64 b = (random() >> 2) | (u64{1} << 32);
        const u64 m = static_cast<u64>(u128{a} * b >> 62) + 1 + (random() >> 3);
        const u64 floor = Floor(a, b, m);
        const u64 q = Quotient(a, b, m);
        ASSERT_LE(q, floor) << a << " * " << b << " / " << m;
        ASSERT_GE(q + 3, floor) << a << " * " << b << " / " << m;
    }
}

TEST_F(X87QuotientSequence, StoresTheIntegerIndefiniteWhenOutOfRange) {
    const QuotientCase cases[] = {
        {5, 7, 0},                   // infinite
        {0, 7, 0},                   // 0/0, invalid
        {u64{1} << 62, 2, 1},        // exactly 2^63
        {u64{1} << 62, 4, 2},        // 2^63 again, through a division
        {(u64{1} << 63) - 1, 4, 1},  // far above
    };
    for (const QuotientCase& c : cases)
        EXPECT_EQ(Quotient(c.a, c.b, c.m), kIntegerIndefinite) << c.a << " * " << c.b << " / " << c.m;
}

}  // namespace
