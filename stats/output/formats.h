// The formats: each renders the model (model/report.h, model/comparison.h)
// one way, in one file, as a Renderer of the four kinds of result. The
// one dispatch from a format to its renderer is Render; a new format is
// one file and one line there.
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
};

extern const Renderer kTextRenderer;      // format_text.cpp
extern const Renderer kJsonRenderer;      // format_json.cpp
extern const Renderer kMarkdownRenderer;  // format_markdown.cpp
extern const Renderer kCsvRenderer;       // format_csv.cpp
extern const Renderer kHtmlRenderer;      // format_html.cpp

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
    else
        return renderer.comparison(result);
}

// The warnings, one line each, for stderr (every format but JSON, which
// holds them); a sweep's name their processor.
std::string FormatWarnings(const Report& report);
std::string FormatWarnings(const Sweep& sweep);
inline std::string FormatWarnings(const ResultsComparison&) { return ""; }
inline std::string FormatWarnings(const ProcessorHistory&) { return ""; }
