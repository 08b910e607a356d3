// The HTML page's own parts: text made safe for HTML, the table of a
// format (output/common/table.h) as an HTML table, and the page around a body.
#pragma once

#include <string>
#include <string_view>

#include "output/common/table.h"

// Printable text (output/common/display_text.h) with &, <, >, " and ' as
// entities: a hostile label stays text, in an element or an attribute.
std::string Escaped(std::string_view text);

// The table with its header, a note column where a row has a caveat, and
// the table's caveats as a list below it.
std::string HtmlTable(const Table& table);

// The style sheet of every page, inside its <style> element.
extern const std::string_view kPageStyle;

// The page: a heading, the style, and the body. It loads nothing and runs
// nothing: its policy forbids scripts and every fetch.
std::string HtmlPage(std::string_view title, const std::string& body);

// A section with a heading and what it holds: a chart beside its table.
std::string Section(std::string_view heading, const std::string& content);
std::string Figure(const std::string& chart, const std::string& table);
