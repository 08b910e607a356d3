#include "units.h"

const char* PortName(Port port) {
    switch (port) {
        case Port::Alus: return "ALUs";
        case Port::Multiplier: return "multiplier";
        case Port::Divider: return "divider";
        case Port::X87Multiplier: return "x87 fmul";
        case Port::X87Divider: return "x87 fdiv";
        case Port::VectorAlus: return "vector ALUs";
        case Port::FrontEnd: return "front end";
        case Port::FmaPipes:
        case Port::Count: break;
    }
    return "FMA pipes";
}

const char* UnitName(Unit unit) {
    static constexpr const char* kNames[kUnitCount] = {
        "alu",    "imul",    "mulx",       "div", "fmul", "fdiv", "vector256", "fma256", "vector512",
        "fma512", "ifma512", "instruction"};
    return unit < Unit::Count ? kNames[static_cast<std::size_t>(unit)] : "?";
}

std::optional<UnitBound> BoundOf(const UnitMix& mix, int productsPerIteration, const UnitCosts& costs) {
    std::array<double, kPortCount> busy{};
    for (std::size_t u = 0; u < kUnitCount; ++u) {
        if (mix.perIteration[u] == 0) continue;
        if (!costs[u]) return std::nullopt;
        busy[static_cast<std::size_t>(PortOf(static_cast<Unit>(u)))] += mix.perIteration[u] * *costs[u];
    }
    UnitBound bound;
    for (std::size_t p = 0; p < kPortCount; ++p)
        if (busy[p] / productsPerIteration > bound.cycles) bound = {busy[p] / productsPerIteration, static_cast<Port>(p)};
    if (bound.cycles <= 0) return std::nullopt;
    return bound;
}
