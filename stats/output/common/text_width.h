// How wide a text is drawn in a chart, and a text cut to a width: what
// sizes a chart's margins to its labels.
#pragma once

#include <string>
#include <string_view>

// How wide a text is drawn in a chart's font (system-ui, size px), in
// pixels: each character's width by its kind, a little over DejaVu Sans'
// and Liberation Sans', so that a label measured to fit does.
double TextWidth(std::string_view text, double size = 12);

// The text cut in the middle to fit width pixels, "..." where it was cut:
// its start (a routine's name) and its end (a runner's) both stay.
std::string Elided(std::string_view text, double width, double size = 12);
