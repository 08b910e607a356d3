#include "documents/saved/measured_runs.h"

#include <optional>
#include <type_traits>
#include <variant>

#include "documents/document_bounds.h"
#include "documents/saved/saved_json.h"
#include "engine/core_clock.h"
#include "model/run_columns.h"

namespace {

using nlohmann::json;
using namespace saved_json;

// One measured column's values, each within the column's bounds, one a
// run: as many as the first column read has (runs), which sets it.
template <typename Value>
std::vector<Value> ColumnOf(const json& column, const RunColumn& of, const std::string& name,
                            std::optional<std::size_t>& runs) {
    std::vector<Value> values;
    try {
        values = column.get<std::vector<Value>>();
    } catch (const json::exception&) {
        throw Fault{name + " is not a list of numbers"};
    }
    if (runs && values.size() != *runs) throw Fault{name + " is not one a run"};
    runs = values.size();
    for (const Value value : values)
        if (!(static_cast<double>(value) >= of.low && static_cast<double>(value) <= of.high))
            throw Fault{name + " holds " + Excerpt(json(value).dump()) + ", out of its bounds " +
                        Bounds(of.low, of.high)};
    return values;
}

}  // namespace

void MeasuredRuns(const json& group, bool prefixed, RoutineSamples& samples) {
    const auto key = [&](const RunColumn& column) {
        return prefixed ? kSchema7Prefix + std::string(column.key) : std::string(column.key);
    };
    std::vector<MeasuredRun> runs;
    std::optional<std::size_t> length;
    for (const RunColumn& column : kRunColumns) {
        if (!column.measured) continue;
        const std::string name = key(column);
        const json& values = At(group, name.c_str());
        std::visit(
            [&](auto field) {
                using Value = std::remove_reference_t<decltype(std::declval<MeasuredRun>().*field)>;
                if constexpr (std::is_same_v<Value, ProbeTicks>) {
                    if (!values.is_object()) throw Fault{name + " is not the probe legs' columns"};
                    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
                        const char* legName = ::kProbeLegs[leg].name;
                        if (!values.contains(legName)) continue;
                        const std::vector<std::int64_t> ticks =
                            ColumnOf<std::int64_t>(values.at(legName), column, name + "." + legName, length);
                        runs.resize(ticks.size());  // 0 for a leg not measured
                        for (std::size_t run = 0; run < runs.size(); ++run) (runs[run].*field)[leg] = ticks[run];
                    }
                } else if constexpr (std::is_same_v<Value, std::int64_t> || std::is_same_v<Value, double>) {
                    const std::vector<Value> read = ColumnOf<Value>(values, column, name, length);
                    runs.resize(read.size());
                    for (std::size_t run = 0; run < runs.size(); ++run) runs[run].*field = read[run];
                } else {
                    throw Fault{name + " is no measured column this program reads"};
                }
            },
            column.field);
    }
    for (const MeasuredRun& run : runs) samples.runs.push_back(run);  // what was measured, the rest derived again
}

const nlohmann::json& MeasuredGroup(const json& routine, int schema) {
    return schema >= kRunGroupsSchema ? At(routine, kMeasuredRuns) : routine;
}
