// The results as one table of text cells: the shape that the Markdown and
// CSV formats render. A row per routine (the kernels, then any methods'
// rows), and per processor in a --cpus sweep; or, for compare, a row per
// routine with a column per file (Markdown) or a row per routine and file
// (CSV). Headers carry the units.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "compare_files.h"
#include "report.h"

struct Table {
    struct Column {
        std::string header;
        bool number = false;  // right-aligned where the format can say so
    };
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;  // each as many cells as columns
};

// One invocation's routines.
Table RoutineTable(const Report& report);

// A sweep's routines, the processor's number, core type and siblings first.
Table RoutineTable(std::span<const ProcessorRun> processors);

// compare's table: a column per file, each cell the median with its
// interval and, after the first file, the ratio to the first and the verdict.
Table FilesTable(const FilesComparison& comparison);

// compare's table, a row per routine and file, each figure its own column.
Table FilesLongTable(const FilesComparison& comparison);
