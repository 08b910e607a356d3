// The formatters: each reads the report (report.h) and renders it one way,
// one file each. A new format is one new file declared here.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "compare_files.h"
#include "report.h"
#include "system_profile.h"
#include "table.h"

// format_text.cpp: the report for a terminal, with the profile, the
// histograms and the methods table as the options ask.
std::string FormatText(const Report& report);

// format_text.cpp: the methods table, a row per method and operand set,
// the kernels among them, with a bar for the speed relative to div.
std::string FormatMethods(const std::vector<MethodRow>& rows);

// format_text.cpp: a --cpus sweep, a row per processor: its core type and
// siblings, each kernel's cycles, its clock and core, and which kernels'
// figures set it apart from the others; then each processor's methods
// table, if any.
std::string FormatProcessorsText(const std::vector<ProcessorRun>& processors);

// format_text.cpp: compare's table, a row per routine and a column per file.
std::string FormatFilesText(const FilesComparison& comparison);

// format_text.cpp: the warnings, one line each, for stderr.
std::string FormatWarnings(const Report& report);

// format_histogram.cpp: one row per bin from the smallest to the largest
// figure: the bin's lower bound, its count and a bar scaled to width
// characters; the median's bin is marked.
std::string FormatHistogram(const std::vector<double>& figures, int bins = 12, int width = 40);

// format_profile.cpp: every field of the profile, one a line.
std::string FormatProfile(const SystemProfile& profile);

// format_json.cpp: the whole report as one document.
nlohmann::json ToJson(const Report& report);

// format_json.cpp: a --cpus sweep: "cpus", one single-processor document
// each, with the processor's number, core type, siblings and "differs".
nlohmann::json ProcessorsJson(const std::vector<ProcessorRun>& processors);

// format_json.cpp: compare's result: the files, and each routine's cells
// and comparisons with the first file.
nlohmann::json FilesJson(const FilesComparison& comparison);

// format_json.cpp: the methods' rows, as the document's "methods".
nlohmann::json MethodsJson(const std::vector<MethodRow>& rows);

// format_json.cpp: the document as text, ending in a line feed. Texts from
// the processor or the system need not be UTF-8 (a brand or a Windows code
// page): invalid bytes become U+FFFD rather than stopping the output.
std::string JsonText(const nlohmann::json& document);

// format_markdown.cpp: a table as GitHub-flavoured Markdown.
std::string FormatMarkdown(const Table& table);

// format_csv.cpp: a table as CSV, one header line and CRLF line ends.
std::string FormatCsv(const Table& table);
