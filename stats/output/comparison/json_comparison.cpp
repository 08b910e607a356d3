#include "output/comparison/json_comparison.h"

#include "model/document_keys.h"
#include "output/common/display_text.h"
#include "output/common/json_values.h"
#include "version.h"

using nlohmann::json;

namespace {

// A comparison's notes, each with its kind.
json NotesJson(const std::vector<ComparisonNote>& notes) {
    json list = json::array();
    for (const ComparisonNote& note : notes)
        list.push_back({{"kind", ComparisonNoteName(note.kind)}, {"message", note.message}});
    return list;
}

}  // namespace

json BaselineJson(const Report& r) {
    if (!r.comparison) return nullptr;
    const ResultsComparison& c = *r.comparison;
    json kernels = json::object(), methods = json::object();
    for (const RoutineResult& routine : r.routines) {
        const RoutineAcrossResults* across = c.Routine(routine.RowName());
        (routine.IsKernel() ? kernels[routine.name] : methods[routine.RowName()]) =
            ComparisonJson(across ? across->cells.back().against : std::nullopt);
    }
    std::vector<std::string> notes;
    for (const ComparisonNote& note : c.notes) notes.push_back(note.message);
    json comparison = {
        {document_keys::kBaseline, c.results.front().label},      {"note", TextOrNull(Joined(notes, "; "))},
        {"noise_threshold", c.thresholds.noiseThreshold},         {"significance", c.thresholds.significance},
        {"bootstrap_resamples", c.thresholds.bootstrapResamples}, {"kernels", kernels}};
    if (r.options.compareMethods) comparison["methods"] = methods;
    return comparison;
}

std::string ComparisonJsonText(const ResultsComparison& c) {
    json files = json::array();
    for (const ResultHeading& result : c.results)
        files.push_back({{"label", result.label}, {"processor", result.processor}});
    json routines = json::array();
    for (const RoutineAcrossResults& routine : c.routines) {
        json cells = json::array(), against = json::array(), missing = json::array();
        for (const ComparedCell& cell : routine.cells) {
            cells.push_back(SummaryOrNull(cell.cycles));
            against.push_back(ComparisonJson(cell.against));
            missing.push_back(TextOrNull(cell.missing));
        }
        routines.push_back(
            {{"name", routine.name}, {"cycles_per_product", cells}, {"against_first", against}, {"missing", missing}});
    }
    return JsonText({{document_keys::kSchema, kSchemaVersion},
                     {"version", TEST64_VERSION},
                     {"files", files},
                     {"notes", NotesJson(c.notes)},
                     {"routines", routines},
                     {"noise_threshold", c.thresholds.noiseThreshold},
                     {"significance", c.thresholds.significance},
                     {"thresholds", ThresholdsJson(c.thresholds)}});
}
