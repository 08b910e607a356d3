#include "units.h"

const char* PortName(Port port) {
    switch (port) {
        case Port::Alus: return "ALUs";
        case Port::Multiplier: return "multiplier";
        case Port::Divider: return "divider";
        case Port::X87Multiplier: return "x87 fmul";
        case Port::X87Divider: return "x87 fdiv";
        case Port::VectorAlus: return "vector ALUs";
        case Port::FmaPipes:
        case Port::Count: break;
    }
    return "FMA pipes";
}

const char* UnitName(Unit unit) {
    static constexpr const char* kNames[kUnitCount] = {
        "alu",       "imul",   "mulx",    "div",        "fmul", "fdiv", "vector256", "fma256", "vector512",
        "fma512",    "ifma512", "alu_beside_multiplier", "vector256_beside_fma", "vector512_beside_fma"};
    return unit < Unit::Count ? kNames[static_cast<std::size_t>(unit)] : "?";
}

std::optional<UnitBound> BoundOf(const UnitMix& mix, int productsPerIteration, const UnitCosts& costs) {
    std::array<double, kPortCount> busy{};
    for (std::size_t u = 0; u < kUnitCount; ++u) {
        if (mix.perIteration[u] == 0) continue;
        if (!costs[u]) return std::nullopt;
        const Unit unit = static_cast<Unit>(u);
        busy[static_cast<std::size_t>(PortOf(unit))] += mix.perIteration[u] * *costs[u];
        const Unit share = ShareOf(unit);
        if (share == Unit::Count) continue;
        const std::size_t s = static_cast<std::size_t>(share);
        if (!costs[s]) return std::nullopt;
        busy[static_cast<std::size_t>(PortOf(share))] += mix.perIteration[u] * *costs[s];
    }
    UnitBound bound;
    for (std::size_t p = 0; p < kPortCount; ++p)
        if (busy[p] / productsPerIteration > bound.cycles) bound = {busy[p] / productsPerIteration, static_cast<Port>(p)};
    if (bound.cycles <= 0) return std::nullopt;
    return bound;
}
