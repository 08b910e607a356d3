// int128: whatever the compiler makes of a 128-bit product and remainder
// (GCC and Clang call the runtime's 128-by-128-bit division).
#include "timing.h"

namespace {

[[gnu::always_inline]] inline std::uint64_t Product(std::uint64_t a, int lane, const MethodOperands& op) {
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * op.preparedB[lane] % op.m);
}

}  // namespace

extern const Method kInt128Method = {
    "int128", "m < 2^64", ~std::uint64_t{0}, false, 1, kScalarLanes, nullptr, Always, CopyOperands,
    ScalarThroughput<Product>, ScalarLatency<Product>, PlainResult,
};
