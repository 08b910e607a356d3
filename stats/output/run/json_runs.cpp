#include "output/run/json_runs.h"

#include <type_traits>

#include "model/run_columns.h"

namespace {

using nlohmann::json;

template <typename Value>
json Column(const std::vector<MeasuredRun>& runs, Value MeasuredRun::*field, const std::vector<std::string>& legNames) {
    if constexpr (std::is_same_v<Value, RunFate>) {
        json column = json::array();
        for (const MeasuredRun& run : runs) column.push_back(RunFateKey(run.*field));
        return column;
    } else if constexpr (requires(Value v) { v.size(); }) {
        // One column a probe leg; 0 where a run did not measure the leg.
        json legs = json::object();
        for (std::size_t leg = 0; leg < legNames.size(); ++leg) {
            json& column = legs[legNames[leg]] = json::array();
            for (const MeasuredRun& run : runs) column.push_back(leg < (run.*field).size() ? (run.*field)[leg] : 0);
        }
        return legs;
    } else {
        return ::Column(runs, field);
    }
}

}  // namespace

json RunColumnsJson(const std::vector<MeasuredRun>& runs, bool measured, const std::vector<std::string>& legNames) {
    json columns = json::object();
    for (const RunColumn& column : kRunColumns)
        if (column.measured == measured)
            std::visit([&](auto field) { columns[column.key] = Column(runs, field, legNames); }, column.field);
    return columns;
}
