#include "output/run/json_bounds.h"

#include "output/common/json_values.h"

using json = nlohmann::json;

// The fastest the row's units allow, the port that binds it, and how far
// its throughput lies above: null without a bound.
json BoundJson(const MethodOnly& row) {
    if (!row.bound) return nullptr;
    return {{"cycles_per_product", row.bound->cycles},
            {"binding", PortName(row.bound->port)},
            {"ratio", OrNull(row.ofBound)}};
}

// Each unit's cycles per instruction, as measured here.
json UnitsJson(const UnitCosts& costs) {
    json units = json::object();
    for (std::size_t u = 0; u < kUnitCount; ++u) units[UnitName(static_cast<Unit>(u))] = OrNull(costs[u]);
    return units;
}
