// test64-stats' output: the text report, the histogram, the profile and the
// JSON document. Pure functions of the options, the measurements and the
// profile.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "analysis.h"
#include "measure.h"
#include "options.h"
#include "statistics.h"
#include "system_profile.h"

// The family and model as the usual combination shows them: the extended
// family is added for family 15, the extended model prefixed for 6 and 15.
std::uint32_t DisplayFamily(const SystemProfile& profile);
std::uint32_t DisplayModel(const SystemProfile& profile);

// One row per bin from the smallest to the largest figure: the bin's lower
// bound, its count and a bar scaled to width characters; the median's bin
// is marked.
std::string FormatHistogram(const std::vector<double>& figures, int bins = 12, int width = 40);

std::string FormatProfile(const SystemProfile& profile);

// The report for a terminal: tables of cycles and ticks per product, the
// precision reached and the comparison with a baseline.
std::string FormatText(const StatsOptions& options, const Measurements& measured, const Analysis& analysis,
                       const SystemProfile& profile);

// The methods table: a row per method and operand set, the kernels among
// them, with a bar for the speed relative to div.
std::string FormatMethods(const std::vector<MethodRow>& rows);

nlohmann::json MethodsJson(const std::vector<MethodRow>& rows);

// The warnings, one line each, for stderr.
std::string FormatWarnings(const Analysis& analysis);

// The document as text, ending in a line feed. Texts from the processor or
// the system need not be UTF-8 (a brand or a Windows code page): invalid
// bytes become U+FFFD rather than stopping the output.
std::string JsonText(const nlohmann::json& document);

nlohmann::json ToJson(const StatsOptions& options, const Measurements& measured, const Analysis& analysis,
                      const SystemProfile& profile);
