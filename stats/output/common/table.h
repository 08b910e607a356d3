// The results as one table of text cells: the shape that the Markdown,
// CSV and compare's text formats render. A row per routine (the kernels,
// then any methods' rows), and per processor in a --cpus sweep; or, for
// compare, a row per routine with a column per result (wide) or a row per
// routine and result (long). Headers carry the units. Caveats go with the
// row they concern, or with the whole table.
#pragma once

#include <string>
#include <vector>

#include "model/comparison.h"
#include "model/report.h"

struct Table {
    struct Column {
        std::string header;
        bool number = false;   // right-aligned where the format can say so
        bool key = false;      // names the row: repeated in each part of a text table folded to fit
        bool picture = false;  // only draws what another column says (a bar): the first to go where it does not fit
    };
    struct Row {
        std::vector<std::string> cells;  // as many as columns
        std::string note;                // what a reader must know of this row, or ""
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
    std::vector<std::string> notes;  // what a reader must know of the whole table, said again in the rows concerned
};

// One invocation's routines.
Table RoutineTable(const Report& report);

// A sweep's routines, the processor's number, core type and siblings first.
Table RoutineTable(const Sweep& sweep);

// compare's table: a column per result, each cell the median with its
// interval and, after the first, the ratio to the first and the verdict.
Table ComparisonTable(const ResultsComparison& comparison);

// compare's table, a row per routine and result, each figure its own column.
Table ComparisonLongTable(const ResultsComparison& comparison);

// A routine's state, when it is not complete: "cut short by SIGINT",
// "not measured: interrupted by SIGINT".
std::string StateNote(const RoutineResult& routine, const std::optional<Interruption>& interrupted);
