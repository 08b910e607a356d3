// Results side by side for a terminal: compare's table, and a --baseline
// run's comparison with its baseline.
#include "output/text_comparison.h"

#include <algorithm>

#include "output/display_text.h"
#include "output/report_words.h"
#include "output/text_table.h"
#include "output/table.h"

std::string ComparisonText(const ResultsComparison& c) { return ComparisonText(c, ""); }

std::string ComparisonText(const ResultsComparison& c, const std::string& heading) {
    std::string text = Wrapped(heading +
                           "Compared: core cycles per product, median [95% CI]; after the first result, the ratio to "
                           "it [95% CI] (above 1 is slower) and the verdict",
                           "") +
                       "\n";
    for (const ResultHeading& result : c.results) {
        text += "  " + Printable(result.label) + ": " +
                (result.processor.empty() ? "processor not named" : Printable(result.processor)) + "\n";
        if (const std::string provenance = ProvenanceText(result.metadata); !provenance.empty())
            text += Wrapped("    " + provenance, "      ") + "\n";
    }
    for (const ComparisonNote& note : c.notes) text += Wrapped("  note: " + Printable(note.message), "    ") + "\n";
    Table table = ComparisonTable(c);
    table.notes.clear();  // said above
    table.columns.front().header = "routine";
    for (std::size_t f = 0; f < c.results.size(); ++f) table.columns[f + 1].header = ShortLabel(c.results[f].label);
    return text + "\n" + AlignedText(table);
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
