// The table as CSV (RFC 4180): one header line, then a line per row, the
// last column the row's caveats, so that each row stands alone.
#include "output/common/delimited_text.h"
#include "output/common/table.h"
#include "output/formats.h"
#include "output/history/history_views.h"

namespace {

constexpr char kComma = ',';

std::string RunCsv(const Report& report) { return DelimitedText(RoutineTable(report), kComma); }
std::string SweepCsv(const Sweep& sweep) { return DelimitedText(RoutineTable(sweep), kComma); }
std::string ComparisonCsv(const ResultsComparison& comparison) {
    return DelimitedText(ComparisonLongTable(comparison), kComma);
}
std::string HistoryCsv(const ProcessorHistory& history) {
    return DelimitedText(HistoryTable(history, HistoryCells::Numbers), kComma);
}
std::string HistoryListCsv(const HistoryListing& listing) { return DelimitedText(HistoryListTable(listing), kComma); }

}  // namespace

const Renderer kCsvRenderer = {RunCsv, SweepCsv, ComparisonCsv, HistoryCsv, HistoryListCsv};
