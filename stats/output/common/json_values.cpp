#include "output/common/json_values.h"

#include "model/document_keys.h"

using nlohmann::json;

std::string JsonText(const json& document) {
    return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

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

json SummaryOrNull(const std::optional<Summary>& s) { return s ? SummaryJson(*s) : json(nullptr); }

json ComparisonJson(const std::optional<Comparison>& c) {
    if (!c) return nullptr;
    return {
        {document_keys::kBaselineMedian, c->baselineMedian},
        {"median", c->currentMedian},
        {"ratio", c->ratio},
        {"ratio_ci", {{"low", c->ratioCi.low}, {"high", c->ratioCi.high}, {"confidence", c->ratioCi.confidence}}},
        {"p_value", c->pValue},
        {document_keys::kVerdict, VerdictName(c->verdict)},
    };
}

json ThresholdsJson(const Thresholds& t) {
    return {
        {"clock_stability_bound", t.clockStabilityBound},
        {"shared_core_bound", t.sharedCoreBound},
        {"shared_share_bound", t.sharedShareBound},
        {"slowed_margin", t.slowedMargin},
        {"probe_fallback_percentile", t.probeFallbackPercentile},
        {"probe_record_bound", t.probeRecordBound},
        {"doubtful_invocations", t.doubtfulInvocations},
        {"doubtful_days", t.doubtfulDays},
        {"floor_share", t.floorShare},
        {"floor_least_runs", t.floorLeastRuns},
        {"short_band", t.shortBand},
        {"long_band", t.longBand},
        {"other_band", t.otherBand},
        {"divider_band", t.dividerBand},
        {"quiet_share_below", t.quietShareBelow},
        {"quiet_onset", t.quietOnset},
        {"record_least_runs", t.recordLeastRuns},
        {"figure_spread", t.figureSpread},
        {"noise_threshold", t.noiseThreshold},
        {"significance", t.significance},
        {"bootstrap_resamples", t.bootstrapResamples},
        {"clock_range_tail", t.clockRangeTail},
        {"clock_wander_bound", t.clockWanderBound},
        {"unstable_share_bound", t.unstableShareBound},
        {"relative_mad_bound", t.relativeMadBound},
        {"sibling_busy_bound", t.siblingBusyBound},
        {"steal_bound", t.stealBound},
        {"pressure_bound", t.pressureBound},
        {"preempted_share_bound", t.preemptedShareBound},
        {"preempted_least", t.preemptedLeast},
    };
}
