// Results side by side for a terminal: compare's table, and a --baseline
// run's comparison with its baseline.
#include "output/comparison/text_comparison.h"

#include <algorithm>

#include "output/common/display_text.h"
#include "output/common/report_words.h"
#include "output/common/table.h"
#include "output/common/text_table.h"

namespace {

// A column for each result's figure and, after the first, one for its
// ratio to the first with the verdict: a narrow terminal can fold them
// apart.
Table ComparisonTextTable(const ResultsComparison& c) {
    Table table;
    table.columns.push_back({"routine", false, true});
    for (std::size_t f = 0; f < c.results.size(); ++f) {
        table.columns.push_back({ShortLabel(c.results[f].label), true});
        if (f > 0) table.columns.push_back({"ratio, verdict"});
    }
    // Why a figure is missing, below the table, each reason once a result
    // with the routines it holds for: the cells stay narrow.
    std::vector<GroupedReasons> reasons(c.results.size());
    for (const RoutineAcrossResults& routine : c.routines) {
        Table::Row& row = table.rows.emplace_back();
        row.cells = {routine.name};
        for (std::size_t f = 0; f < routine.cells.size(); ++f) {
            const ComparedCell& cell = routine.cells[f];
            row.cells.push_back(cell.cycles ? WithCi(*cell.cycles) : cell.measured ? "no figure" : "not measured");
            if (!cell.cycles && cell.measured && f < reasons.size()) reasons[f].Add(cell.missing, routine.name);
            if (f == 0) continue;
            const std::optional<Comparison>& against = cell.against;
            row.cells.push_back(against
                                    ? "x" + WithInterval(against->ratio, against->ratioCi.low, against->ratioCi.high) +
                                          " " + VerdictName(against->verdict)
                                    : "");
        }
    }
    for (std::size_t f = 0; f < reasons.size(); ++f)
        for (std::string& line : reasons[f].Lines(ShortLabel(c.results[f].label) + ": no figure of "))
            table.notes.push_back(std::move(line));
    return table;
}

}  // namespace

std::string ComparisonText(const ResultsComparison& c) { return ComparisonText(c, ""); }

std::string ComparisonText(const ResultsComparison& c, const std::string& heading) {
    std::string text =
        Wrapped(heading +
                    "Compared: core cycles per product, median [interval]; after the first result, the ratio "
                    "to it [95% CI] (above 1 is slower) and the verdict; " +
                    std::string(kIntervalMeaning),
                "") +
        "\n";
    for (const ResultHeading& result : c.results) {
        text += "  " + Printable(result.label) + ": " +
                (result.processor.empty() ? "processor not named" : Printable(result.processor)) + "\n";
        if (const std::string provenance = ProvenanceText(result.metadata); !provenance.empty())
            text += Wrapped("    " + provenance, "      ") + "\n";
    }
    for (const ComparisonNote& note : c.notes) text += Wrapped("  note: " + Printable(note.message), "    ") + "\n";
    return text + "\n" + AlignedText(ComparisonTextTable(c));
}

std::string ComparisonSummary(const ResultsComparison& comparison) {
    if (comparison.results.size() < 2) return "";
    std::vector<std::string> results;
    for (std::size_t r = 1; r < comparison.results.size(); ++r) {
        // Each verdict's count, in the order of the first routine that has it.
        std::vector<std::pair<std::string, int>> counts;
        for (const RoutineAcrossResults& routine : comparison.routines) {
            if (r >= routine.cells.size()) continue;
            const ComparedCell& cell = routine.cells[r];
            const std::string verdict = cell.against ? VerdictName(cell.against->verdict) : "missing";
            const auto seen =
                std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == verdict; });
            if (seen == counts.end())
                counts.push_back({verdict, 1});
            else
                ++seen->second;
        }
        std::vector<std::string> words;
        for (const auto& [verdict, count] : counts) words.push_back(std::to_string(count) + " " + verdict);
        results.push_back(ShortLabel(comparison.results[r].label) + ": " + Joined(words, ", "));
    }
    return "Against " + ShortLabel(comparison.results.front().label) + ", " + Joined(results, "; ");
}
