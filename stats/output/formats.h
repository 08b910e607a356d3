// The formats: each renders the model (model/report.h, model/comparison.h)
// one way, in one file, as a Renderer of the four kinds of result. kFormats
// is the one table of them, by name: the command line's choices and its
// help come from it, and Render dispatches through it. A new format is its
// file, its line in the table and its value of OutputFormat.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "model/comparison.h"
#include "model/history.h"
#include "model/options.h"
#include "model/report.h"

struct Renderer {
    std::string (*run)(const Report& report);
    std::string (*sweep)(const Sweep& sweep);
    std::string (*comparison)(const ResultsComparison& comparison);
    std::string (*history)(const ProcessorHistory& history);
    std::string (*historyList)(const HistoryListing& listing);
};

extern const Renderer kTextRenderer;      // format_text.cpp
extern const Renderer kJsonRenderer;      // format_json.cpp
extern const Renderer kMarkdownRenderer;  // format_markdown.cpp
extern const Renderer kCsvRenderer;       // format_csv.cpp
extern const Renderer kHtmlRenderer;      // format_html.cpp

struct FormatEntry {
    OutputFormat format;
    const char* name;  // as --format takes it
    const char* what;  // for --help: what it writes, or ""
    const char* extension;  // a file's of this format
    const Renderer* renderer;
};

inline constexpr FormatEntry kFormats[] = {
    {OutputFormat::Text, "text", "", "txt", &kTextRenderer},
    {OutputFormat::Json, "json", "", "json", &kJsonRenderer},
    {OutputFormat::Markdown, "markdown", "a GitHub table", "md", &kMarkdownRenderer},
    {OutputFormat::Csv, "csv", "a header line and a row per routine", "csv", &kCsvRenderer},
    {OutputFormat::Html, "html", "one page of charts and tables that needs no network", "html", &kHtmlRenderer},
};

// The format of that name, or none.
const FormatEntry* FindFormat(const std::string& name);

// The renderer of a format.
const Renderer& RendererFor(OutputFormat format);

// The result in a format, whole, ending in a line feed.
template <typename Result>
std::string Render(OutputFormat format, const Result& result) {
    const Renderer& renderer = RendererFor(format);
    if constexpr (std::is_same_v<Result, Report>)
        return renderer.run(result);
    else if constexpr (std::is_same_v<Result, Sweep>)
        return renderer.sweep(result);
    else if constexpr (std::is_same_v<Result, ProcessorHistory>)
        return renderer.history(result);
    else if constexpr (std::is_same_v<Result, HistoryListing>)
        return renderer.historyList(result);
    else
        return renderer.comparison(result);
}

// The warnings, one line each, for stderr (every format but JSON, which
// holds them); a sweep's name their processor.
std::string FormatWarnings(const Report& report);
std::string FormatWarnings(const Sweep& sweep);
inline std::string FormatWarnings(const ResultsComparison&) { return ""; }
inline std::string FormatWarnings(const ProcessorHistory&) { return ""; }
inline std::string FormatWarnings(const HistoryListing&) { return ""; }
