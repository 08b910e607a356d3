// x87: the short kernel's quotient on full-size operands: FILD a and b,
// FMUL, FILD m, FDIV and FISTP in 64-bit precision, rounding toward zero,
// then the exact remainder from 128-bit integer products. The quotient is
// the floor or up to two less (two truncated roundings of values below
// 2^126), so two conditional subtractions make the remainder exact.
#include "timing.h"
#include "x87_control.h"

namespace {

// 64-bit precision, rounding toward zero, all exceptions masked: the
// kernels' own mode.
constexpr std::uint16_t kQuotientMode = 0x0F7F;

// The quotient mode for a timed stretch, the caller's mode after it.
class X87Mode {
public:
    X87Mode() { SetX87ControlWord(kQuotientMode); }

private:
    X87ControlWordGuard guard_;
};

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    const std::uint64_t b = op.preparedB[lane];
    const long double quotient = static_cast<long double>(static_cast<std::int64_t>(a)) *
                                 static_cast<long double>(static_cast<std::int64_t>(b)) /
                                 static_cast<long double>(static_cast<std::int64_t>(op.m));
    std::int64_t q;
    asm("fistpll %0" : "=m"(q) : "t"(quotient) : "st");
    const auto m = static_cast<__int128>(op.m);
    __int128 r = static_cast<__int128>(static_cast<unsigned __int128>(a) * b) - static_cast<__int128>(q) * m;
    if (r >= m) r -= m;
    if (r >= m) r -= m;
    return static_cast<std::uint64_t>(r);
}

template <std::int64_t (*Loop)(MethodOperands&)>
std::int64_t InQuotientMode(MethodOperands& op) {
    const X87Mode mode;
    return Loop(op);
}

std::int64_t Latency(MethodOperands& op, const CpuFeatures& cpu) {
    const X87Mode mode;
    return ScalarLatency<Product>(op, cpu);
}

// The assembly loop's instructions by unit (FILD and FISTP, the x87's
// loads and stores, among no unit's), and all of them; the compiled one's
// multiplies and divide.
constexpr MethodVariant kVariants[] = {
    {.name = "mulx",
     .supported = HasBmi2,
     .throughput = InQuotientMode<AssemblyLoop<X87ThroughputMulx>>,
     .mix = ScalarMix({{Unit::Fmul, 1}, {Unit::Fdiv, 1}, {Unit::Mulx, 2}, {Unit::Alu, 8}}, 21),
     .loop = "X87ThroughputMulx"},
    {.name = "plain",
     .throughput = InQuotientMode<ScalarThroughput<Product>>,
     .mix = ScalarMix({{Unit::Fmul, 1}, {Unit::Fdiv, 1}, {Unit::Mulx, 1}, {Unit::Imul, 1}})},
};

}  // namespace

extern const Method kX87Method = {
    .name = "x87",
    .domain = "m < 2^63",
    .largestModulus = (std::uint64_t{1} << 63) - 1,
    .variants = kVariants,
    .prepare = CopyOperands,
    .latency = Latency,
};
