#include "model/history_json.h"

#include "model/document_keys.h"
#include "model/json_nulls.h"

using nlohmann::json;
using namespace history_keys;

json IdentityJson(const ProcessorIdentity& identity) {
    return {{kKey, identity.Key()},
            {kKernels, identity.kernels},
            {kSignature, identity.signature},
            {kBrand, identity.brand},
            {kMicrocode, TextOrNull(identity.microcode)},
            {kHypervisor, identity.hypervisor},
            {kCoreType, TextOrNull(identity.coreType)}};
}

namespace {

json FiguresJson(const std::vector<HistoryFigure>& figures) {
    // Made an array at once, since a default json is null and no figures must give [].
    json list = json::array();
    // low and high are plain doubles that cannot say they are absent, so figure's presence decides
    // for them; the run counts are written regardless.
    for (const HistoryFigure& f : figures)
        list.push_back({{kName, f.name},
                        {kFigure, OrNull(f.figure)},
                        {kLow, OrNull(f.figure.has_value(), f.low)},
                        {kHigh, OrNull(f.figure.has_value(), f.high)},
                        {kFloor, OrNull(f.floor)},
                        {kBelow, f.below},
                        {kWithin, f.within},
                        {kNoFigure, TextOrNull(f.noFigure)}});
    return list;
}

}  // namespace

json MetadataJson(const RunMetadata& metadata, bool withTime) {
    json labels = json::object();
    for (const auto& [key, value] : metadata.labels) labels[key] = value;
    json object = {{document_keys::kHost, TextOrNull(metadata.host)},
                   {document_keys::kVersion, TextOrNull(metadata.version)},
                   {document_keys::kCommandLine, metadata.commandLine},
                   {document_keys::kLabels, labels}};
    if (withTime) object[document_keys::kMetadataTime] = TextOrNull(metadata.time);
    return object;
}

json HistoryEntryJson(const HistoryEntry& entry) {
    return {{kSchema, kHistorySchemaVersion},
            {kTime, entry.time},
            {kInvocation, TextOrNull(entry.invocation)},
            {kIdentity, IdentityJson(entry.identity)},
            {kCpu, OrNull(entry.cpu)},
            {kRoutines, FiguresJson(entry.routines)},
            {kMethodsBuild, TextOrNull(entry.methodsBuild)},
            {kLegs, FiguresJson(entry.legs)},
            {kVerdict, entry.verdict},
            {kSlowedRuns, entry.slowedRuns},
            {kClockStableRuns, entry.clockStableRuns},
            {kSlowedBy, entry.slowedBy},
            {kSeconds, entry.seconds},
            {document_keys::kMetadata, MetadataJson(entry.metadata, false)}};
}

json RecordJson(const std::optional<ProcessorRecord>& record) {
    if (!record) return nullptr;
    json figures = json::array();
    for (const RecordFigure& f : record->figures)
        figures.push_back({{kName, f.name},
                           {kQuiet, f.quiet},
                           {kBand, f.band},
                           {kSpreadLow, f.spreadLow},
                           {kSpreadHigh, f.spreadHigh},
                           {kInvocations, f.invocations},
                           {kSince, f.since},
                           {kBuild, TextOrNull(f.build)}});
    return {{kKey, record->key},
            {kInvocations, record->invocations},
            {kSince, TextOrNull(record->since)},
            {kFigures, figures},
            {kDoubts, record->doubts}};
}
