#include "output/formats.h"

const Renderer& RendererFor(OutputFormat format) {
    switch (format) {
        case OutputFormat::Json:
            return kJsonRenderer;
        case OutputFormat::Markdown:
            return kMarkdownRenderer;
        case OutputFormat::Csv:
            return kCsvRenderer;
        case OutputFormat::Html:
            return kHtmlRenderer;
        case OutputFormat::Text:
            break;
    }
    return kTextRenderer;
}
