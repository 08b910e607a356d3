#include "documents/saved/todays_bounds.h"

#include <cmath>

#include "documents/document_bounds.h"
#include "model/document_keys.h"

namespace {

// The field's numbers, one a run, each within [low, high]; none where the
// routine has no such field; false, with why, where it is no such list.
bool Numbers(const RunField& field, const char* name, std::size_t runs, double low, double high,
             const std::string& where, std::vector<double>& numbers, std::string& error) {
    const DocumentFields::Values* values = field(name);
    if (!values) return true;
    if (values->size() != runs) {
        error = where + name + " is not one a run";
        return false;
    }
    for (const nlohmann::json& value : *values) {
        if (!value.is_number() || !(value.get<double>() >= low) || !(value.get<double>() <= high)) {
            error = where + name + " has " + Excerpt(value.dump()) + ": not a number " + Bounds(low, high);
            return false;
        }
        numbers.push_back(value.get<double>());
    }
    return true;
}

}  // namespace

bool JudgeByTodaysBounds(std::vector<MeasuredRun>& runs, const RunField& field, const std::string& where,
                         const Thresholds& thresholds, std::string& error) {
    using namespace document_keys;
    std::vector<double> excess;
    // An excess below -1 would be a negative cycle count; above the
    // largest probe figure over the least, no probe reads so.
    const double mostExcess = kMaxProbeCyclesPerOp / kMinProbeCyclesPerOp;
    if (!Numbers(field, kRunProbeExcess, runs.size(), -1.0, mostExcess, where, excess, error)) return false;
    for (std::size_t run = 0; run < excess.size(); ++run)
        runs[run].probeQuiet = excess[run] <= thresholds.sharedCoreBound;
    return true;
}
