// Results side by side for a terminal: compare's table, and a --baseline
// run's comparison with its baseline.
#include "output/text_comparison.h"

#include "output/display_text.h"
#include "output/table.h"
#include "output/text_parts.h"

std::string ComparisonText(const ResultsComparison& c) {
    std::string text =
        "Compared: core cycles per product, median [95% CI]; after the first result, the ratio to it\n"
        "[95% CI] (above 1 is slower) and the verdict\n";
    for (const ResultHeading& result : c.results)
        text += "  " + Printable(result.label) + ": " +
                (result.processor.empty() ? "processor not named" : Printable(result.processor)) + "\n";
    for (const ComparisonNote& note : c.notes) text += "  note: " + Printable(note.message) + "\n";
    Table table = ComparisonTable(c);
    table.notes.clear();  // said above
    table.columns.front().header = "routine";
    for (std::size_t f = 0; f < c.results.size(); ++f) table.columns[f + 1].header = ShortLabel(c.results[f].label);
    return text + "\n" + AlignedText(table);
}
