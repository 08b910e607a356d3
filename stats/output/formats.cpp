#include "output/formats.h"

const FormatEntry* FindFormat(const std::string& name) {
    for (const FormatEntry& entry : kFormats)
        if (name == entry.name) return &entry;
    return nullptr;
}

const Renderer& RendererFor(OutputFormat format) {
    for (const FormatEntry& entry : kFormats)
        if (entry.format == format) return *entry.renderer;
    return kTextRenderer;
}
