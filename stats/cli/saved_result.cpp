#include "cli/saved_result.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "analysis/compare_results.h"
#include "cli/shown_report.h"
#include "documents/bounded_json.h"
#include "documents/document_bounds.h"
#include "documents/saved/column_document.h"
#include "documents/saved/saved_run.h"
#include "model/document_keys.h"
#include "model/printable_text.h"

namespace {

using nlohmann::json;

// The parsed document is the caller's to give up: once a run's runs are
// read from it, it goes before they are analysed, as show's does.
std::optional<ComparedResult> ResultOf(std::optional<BoundedJson> parsed, const std::string& label,
                                       const Thresholds& thresholds, const ProcessorRecord* record,
                                       std::string& error) {
    using namespace document_keys;
    if (!parsed) return std::nullopt;
    const json& document = **parsed;
    if (!document.is_object() || !document.contains(kSchema)) {
        error = "no schema_version: not a test64-stats --json document, or one too old to compare with";
        return std::nullopt;
    }
    const json& version = document.at(kSchema);
    if (!version.is_number_integer() || version < kOldestBaselineSchema || version > kSchemaVersion) {
        error = "schema_version " + Excerpt(version.dump()) + ", expected an integer from " +
                std::to_string(kOldestBaselineSchema) + " to " + std::to_string(kSchemaVersion);
        return std::nullopt;
    }
    if (document.contains(kCpus) && !document.at(kCpus).is_null()) {
        error = "a --cpus document, of several processors: take one processor's (run with --pin)";
        return std::nullopt;
    }
    const int schema = version.get<int>();
    if (schema < kOldestShownSchema) return ColumnDocumentResult(document, schema, label, thresholds, record, error);
    std::optional<SavedDocument> saved = SavedDocumentOf(document, error);
    parsed.reset();
    if (!saved) return std::nullopt;
    SavedRun& run = *saved->run;
    if (!run.record && record) run.record = *record;
    run.JudgeBy(thresholds);
    const std::optional<Report> report = ShownReport(run, {}, error);
    if (!report) return std::nullopt;
    ComparedResult result = AsCompared(*report);
    result.Name(label);
    return result;
}

}  // namespace

std::optional<ComparedResult> ParseSavedResult(const std::string& text, const Thresholds& thresholds,
                                               std::string& error, const std::string& label) {
    return ResultOf(ParseBounded(text, error), label, thresholds, nullptr, error);
}

std::optional<ComparedResult> LoadSavedResult(const std::string& path, const Thresholds& thresholds, std::string& error,
                                              const ProcessorRecord* record) {
    return ResultOf(ReadBounded(path, error), std::filesystem::path(path).filename().string(), thresholds, record,
                    error);
}
