#include "output/json_values.h"

using nlohmann::json;

std::string JsonText(const json& document) {
    // The arguments ask for an indent of two spaces and leave non-ASCII characters unescaped. With
    // the replace handler a malformed byte sequence becomes U+FFFD; the default handler would
    // throw and lose the whole document.
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Numbers go in unrounded. The library serialises a NaN or an infinity as null, so a reader can
// meet null in place of a number.
json SummaryJson(const Summary& s) {
    return {
        {"count", s.count},
        {"min", s.min},
        {"median", s.median},
        {"median_ci", {{"low", s.medianCi.low}, {"high", s.medianCi.high}, {"confidence", s.medianCi.confidence}}},
        {"interval", {{"low", s.interval.low}, {"high", s.interval.high}, {"confidence", s.interval.confidence}}},
        {"trimmed_mean", s.trimmedMean},
        {"mad", s.mad},
        {"mean", s.mean},
        {"p90", s.p90},
        {"max", s.max},
        {"outliers", {{"mild", s.outliers.mild}, {"severe", s.outliers.severe}}},
    };
}

// The explicit json(nullptr) gives both arms of the conditional the same type.
json SummaryOrNull(const std::optional<Summary>& s) { return s ? SummaryJson(*s) : json(nullptr); }

// The verdict is written as its name, not its enum value, so reordering the enum does not alter
// documents.
json ComparisonJson(const std::optional<Comparison>& c) {
    if (!c) return nullptr;
    return {
        {"baseline_median", c->baselineMedian},
        {"median", c->currentMedian},
        {"ratio", c->ratio},
        {"ratio_ci", {{"low", c->ratioCi.low}, {"high", c->ratioCi.high}, {"confidence", c->ratioCi.confidence}}},
        {"p_value", c->pValue},
        {"verdict", VerdictName(c->verdict)},
    };
}
