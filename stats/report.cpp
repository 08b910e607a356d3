/*
 * Turns finished measurements and their analysis into terminal text and JSON, reading its
 * arguments without changing them. FormatText and ToJson take the same four inputs and hand each
 * section to small helpers in the unnamed namespace, so a figure usually has one text helper and
 * one JSON helper that must agree. An absent result becomes a reason or a dash in text and null in
 * JSON. FormatText leaves out the warnings and the methods table, which FormatWarnings and
 * FormatMethods give separately; ToJson holds the warnings, while MethodsJson builds the methods
 * on its own. JsonText is the last step, from document to string.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "display_text.h"
#include "system.h"
#include "version.h"

namespace {

// Prints in fixed notation with three decimals unless told otherwise, so 1.5 gives "1.500".
// snprintf cuts a huge value at 63 characters rather than overrunning the buffer.
std::string Fixed(double value, int decimals = 3) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Pads to eight digits, so that registers line up and leading zeros show: 0x5A prints as
// "0000005a".
std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// Pairs a printed name with a pointer to a SystemProfile member, so that one loop can read every
// feature from whichever profile it is given.
struct Flag {
    const char* name;
    std::uint32_t SystemProfile::*field;
};

// ProfileJson and FormatProfile both walk this table, so a feature added here appears in both
// outputs. The names are also the JSON keys: changing one changes what programs read. The order
// here is the order of the text.
const Flag kFlags[] = {
    {"FPU", &SystemProfile::HasFpu},   {"MMX", &SystemProfile::HasMmx},
    {"SSE", &SystemProfile::HasSse},   {"SSE2", &SystemProfile::HasSse2},
    {"SSE3", &SystemProfile::HasSse3}, {"HTT", &SystemProfile::HasHtt},
    {"LM", &SystemProfile::HasLongMode}, {"3DNow!", &SystemProfile::Has3DNow},
    {"3DNowExt", &SystemProfile::Has3DNowExt},
};

// A braced list whose items are all pairs starting with a string becomes a JSON object in
// nlohmann::json, which is how the nested interval and outlier counts get their own objects.
// KernelJson and MethodsJson share this shape for every summary.
nlohmann::json SummaryJson(const Summary& s) {
    return {
        {"count", s.count},
        {"min", s.min},
        {"median", s.median},
        {"median_ci", {{"low", s.medianCi.low}, {"high", s.medianCi.high}, {"confidence", s.medianCi.confidence}}},
        {"trimmed_mean", s.trimmedMean},
        {"mad", s.mad},
        {"mean", s.mean},
        {"p90", s.p90},
        {"max", s.max},
        {"outliers", {{"mild", s.outliers.mild}, {"severe", s.outliers.severe}}},
    };
}

// Gives the raw family and model fields beside the combined display values, so a reader can check
// the combination. The four cache descriptors become an array of hex strings, since a braced list
// of plain strings is not taken for an object.
nlohmann::json ProfileJson(const SystemProfile& p) {
    nlohmann::json flags = nlohmann::json::object();
    // The profile keeps each feature as an integer, and the comparison with zero makes it a JSON
    // true or false.
    for (const Flag& flag : kFlags) flags[flag.name] = p.*flag.field != 0;
    return {
        {"vendor", p.VendorText},
        {"brand", p.BrandText},
        {"family", p.Family},
        {"model", p.Model},
        {"stepping", p.Stepping},
        {"extended_family", p.ExtendedFamily},
        {"extended_model", p.ExtendedModel},
        {"display_family", DisplayFamily(p)},
        {"display_model", DisplayModel(p)},
        {"processor_type", p.ProcessorType},
        {"brand_index", p.BrandIndex},
        {"logical_processor_count", p.LogicalProcessorCount},
        {"initial_apic_id", p.InitialApicId},
        {"features", flags},
        {"cache_descriptors", {Hex32(p.CacheDescriptors[0]), Hex32(p.CacheDescriptors[1]),
                               Hex32(p.CacheDescriptors[2]), Hex32(p.CacheDescriptors[3])}},
        {"highest_standard_leaf", p.HighestStandardLeaf},
        {"extended_leaf_count", p.ExtendedLeafCount},
        {"processor_count", p.ProcessorCount},
        {"total_physical_mib", p.TotalPhysicalMiB},
        {"os_version", {{"major", p.VersionInfo.dwMajorVersion},
                        {"minor", p.VersionInfo.dwMinorVersion},
                        {"build", p.VersionInfo.dwBuildNumber},
                        {"platform_id", p.VersionInfo.dwPlatformId},
                        {"csd", p.VersionInfo.szCSDVersion}}},
    };
}

// The per-run arrays are parallel: entry i of run_ticks, run_cycles_per_tick, run_clock_stable,
// run_probe_cycles and run_core_quiet describes the same run. The cycles summary is null when the
// analysis gave none, while the tick summaries are there regardless.
nlohmann::json KernelJson(const KernelSamples& samples, const KernelAnalysis& analysis) {
    nlohmann::json factors = nlohmann::json::array(), stable = nlohmann::json::array();
    nlohmann::json probes = nlohmann::json::array(), quiet = nlohmann::json::array();
    // The tick count sets the length, so the clocks, the probes and the fates must each hold an
    // entry for every run.
    for (std::size_t run = 0; run < samples.ticks.size(); ++run) {
        factors.push_back(samples.clocks[run].CyclesPerTick());
        stable.push_back(samples.clocks[run].Stable());
        probes.push_back(samples.RunProbeCycles(run));
        // Tests for one fate only. A run left out for an unstable clock or for being too fast also
        // reads true here, so true does not mean that the run counted.
        quiet.push_back(analysis.runs.fates[run] != RunFate::SharedCore);
    }
    return {
        {"ticks_per_product", SummaryJson(analysis.ticksPerProduct)},
        {"ticks_per_iteration", SummaryJson(analysis.ticksPerIteration)},
        {"estimated_cycles_per_product",
         analysis.cyclesPerProduct ? SummaryJson(*analysis.cyclesPerProduct) : nlohmann::json(nullptr)},
        {"clock_unstable_runs", analysis.runs.clockUnstable},
        {"shared_core_runs", analysis.runs.sharedCore},
        {"too_fast_runs", analysis.runs.tooFast},
        {"run_ticks", samples.ticks},
        {"run_cycles_per_tick", factors},
        {"run_clock_stable", stable},
        {"run_probe_cycles", probes},
        {"run_core_quiet", quiet},
    };
}

// Keeps "not measured" apart from "measured as zero": an empty optional becomes null, and a zero
// stays 0.
nlohmann::json ActivityJson(const ActivityDuring& a) {
    // Generic, because the optionals may hold different types. Both branches are wrapped as json
    // since the conditional operator needs a common type.
    const auto optional = [](const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); };
    return {
        {"cpu", a.cpu},
        {"siblings", a.siblings},
        {"sibling_busy", optional(a.siblingBusy)},
        {"steal", optional(a.steal)},
        {"cpu_pressure", optional(a.pressure)},
        {"involuntary_switches", optional(a.involuntarySwitches)},
    };
}

// Puts the limits used for judging (percentile and bound) beside the results, so the verdict can
// be checked from the JSON alone. The probe's description is a fixed string and does not follow
// kProbeAddsPerIteration if that changes. mostly_shared is worked out on the call and needs more
// than half: 5 shared runs of 10 give false, 6 of 10 give true.
nlohmann::json CoreJson(const CoreAnalysis& core, const ActivityDuring& activity) {
    return {
        {"system", ActivityJson(activity)},
        {"probe", "independent add r64, imm8; 24 an iteration on 12 registers"},
        {"probe_adds_per_run", kProbeIterations * static_cast<std::uint64_t>(kProbeAddsPerIteration)},
        {"quiet_probe_cycles_per_op", core.quietProbe},
        {"quiet_probe_percentile", kQuietProbePercentile},
        {"median_probe_cycles_per_op", core.medianProbe},
        {"probe_p90_over_p10", core.probeSpread},
        {"shared_probe_excess", core.sharedExcess},
        {"shared_bound", kSharedCoreBound},
        {"shared_runs", core.sharedRuns},
        {"clock_stable_runs", core.clockStableRuns},
        {"mostly_shared", core.MostlyShared()},
        {"verdict", CoreVerdictName(core.verdict)},
    };
}

// None, meaning that this kernel could not be compared, becomes null in place of an object, so its
// key is still present in the document.
nlohmann::json ComparisonJson(const std::optional<Comparison>& c) {
    if (!c) return nullptr;
    return {
        {"baseline_median", c->baselineMedian},
        {"median", c->currentMedian},
        {"ratio", c->ratio},
        {"ratio_ci", {{"low", c->ratioCi.low}, {"high", c->ratioCi.high}, {"confidence", c->ratioCi.confidence}}},
        {"p_value", c->pValue},
        {"verdict", VerdictName(c->verdict)},
    };
}

// A percentage that may be infinite (no stable run): null in JSON.
nlohmann::json Percent(double value) { return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr); }

// Writes the median with its interval, such as "1.500 [1.250, 1.750]". With three digits before
// each point it takes 26 characters, which fits the 28-character column of the tables.
std::string WithCi(double median, const Interval& ci) {
    return Fixed(median) + " [" + Fixed(ci.low) + ", " + Fixed(ci.high) + "]";
}

// The fields must keep the order and widths of kTableHeader. The label goes in with an explicit
// length because a string_view need not end in a null character. The widths are minimums: a longer
// value pushes the columns to its right rather than being cut.
std::string SummaryRow(std::string_view label, const Summary& s) {
    char row[200];
    std::snprintf(row, sizeof row, "  %-6.*s %-28s %9.3f %9.3f %8.3f %9.3f %9.3f %7zu %5d/%d\n",
                  static_cast<int>(label.size()), label.data(), WithCi(s.median, s.medianCi).c_str(), s.min,
                  s.trimmedMean, s.mad, s.p90, s.max, s.count, s.outliers.mild, s.outliers.severe);
    return row;
}

// Heads both the cycles table and the ticks table in FormatText. The mark on "min" refers to the
// footnote printed after the second table.
constexpr char kTableHeader[] =
    "         median [95% CI]               min(*)   trimmed      MAD       p90       max    runs  outliers\n";

// A kernel without counted runs has an infinite precision, which prints as "unknown"; Percent does
// the same for JSON with null.
std::string PercentText(double value) { return std::isfinite(value) ? "+/-" + PercentDigits(value) + "%" : "unknown"; }

// Turns a ratio into a change from 1: 1.05 gives "+5.00%" and 0.98 gives "-2.00%". The sign is
// printed for gains too.
std::string SignedPercent(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f%%", 100 * (ratio - 1));
    return text;
}

// Lines up with the heading that FormatText prints above it. The ratio and both ends of its
// interval go through SignedPercent, so the interval reads as a change as well, for example
// "+5.00% [+3.00%, +7.00%]".
std::string ComparisonRow(const char* kernel, const std::optional<Comparison>& c) {
    if (!c) return std::string("  ") + kernel + ": no counted run in this invocation to compare\n";
    char row[200];
    const std::string change = SignedPercent(c->ratio) + " [" + SignedPercent(c->ratioCi.low) + ", " +
                               SignedPercent(c->ratioCi.high) + "]";
    std::snprintf(row, sizeof row, "  %-6s %9.3f %9.3f   %-28s %8.4f  %s\n", kernel, c->baselineMedian,
                  c->currentMedian, change.c_str(), c->pValue, VerdictName(c->verdict));
    return row;
}

// "Core: quiet (...)" or "Core: shared in N of M runs (...)".
std::string CoreLine(const Analysis& a) {
    const CoreAnalysis& core = a.core;
    // Must come first: with no clock-stable run there is nothing to judge, yet the verdict starts
    // out as Quiet and would be printed as such.
    if (core.clockStableRuns == 0) return "Core: not known (no clock-stable run)\n";
    const std::string probe = "probe " + Fixed(core.quietProbe, 4) + " cycles per add, p90/p10 " +
                              Fixed(core.probeSpread, 3);
    // Counts the runs dropped per kernel, whereas sharedRuns below is the total for all kernels.
    const std::string left = "; left out: short " + std::to_string(a.shortKernel.runs.sharedCore) + ", long " +
                             std::to_string(a.longKernel.runs.sharedCore) + " runs";
    // A quiet verdict can still come with a few shared runs; the line then says how many were left
    // out, and otherwise omits that part.
    if (core.verdict == CoreVerdict::Quiet)
        return "Core: quiet (" + probe + ")" + (core.sharedRuns > 0 ? left : "") + "\n";
    // sharedExcess is already less 1 and SignedPercent subtracts 1 again, hence the 1 added here:
    // an excess of 0.25 is passed as 1.25 and prints "+25.00%".
    return "Core: shared in " + std::to_string(core.sharedRuns) + " of " + std::to_string(core.clockStableRuns) +
           " clock-stable runs (" + probe + "; shared runs' probe " + SignedPercent(1 + core.sharedExcess) + ")" + left + "\n";
}

// Explains a missing cycles summary, for use only when there is none. The causes are tried from
// the broadest down: no stable clock, then a mostly shared core, and last the case where stable
// runs existed but none counted.
std::string NoCyclesReason(const CountedRuns& runs) {
    if (runs.ClockStable() == 0) return "no clock-stable run";
    if (runs.MostlyShared())
        return "no figure: the core was shared in " + std::to_string(runs.sharedCore) + " of " +
               std::to_string(runs.ClockStable()) + " clock-stable runs";
    return "no counted run";
}

}  // namespace

// The CPUID rule: the extended family is added only when the base family is 15. Base 15 with
// extended 8 gives 23; base 6 stays 6 whatever the extended field holds.
std::uint32_t DisplayFamily(const SystemProfile& p) {
    return p.Family == 0xF ? p.Family + p.ExtendedFamily : p.Family;
}

// The extended model forms the high four bits, for families 6 and 15 only. Family 6 with extended
// model 9 and model 14 gives 9 * 16 + 14 = 158; in other families the extended field is ignored.
std::uint32_t DisplayModel(const SystemProfile& p) {
    return (p.Family == 0x6 || p.Family == 0xF) ? (p.ExtendedModel << 4) + p.Model : p.Model;
}

// Draws one line per equal-width bin between the lowest and highest figure, with bars scaled to
// the fullest bin and a mark on the bin that holds the median.
std::string FormatHistogram(const std::vector<double>& figures, int bins, int width) {
    // The smallest and largest elements are dereferenced below, which needs at least one figure,
    // and the bin count is a divisor.
    if (figures.empty() || bins < 1) return "";
    const auto [lowest, highest] = std::minmax_element(figures.begin(), figures.end());
    const double low = *lowest;
    const double span = *highest - low;
    // When all figures are equal there is no width to divide, so a single bin takes them all.
    if (span == 0) bins = 1;
    const auto binOf = [&](double figure) {
        // The highest figure would land one past the end, hence the cap. With figures from 10 to
        // 20 in 5 bins, 14 goes to bin 2, and 20 works out as 5 and is put in bin 4. The test for
        // zero span avoids dividing zero by zero.
        return span == 0 ? 0 : std::min(bins - 1, static_cast<int>((figure - low) / span * bins));
    };
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    for (double figure : figures) ++counts[static_cast<std::size_t>(binOf(figure))];
    // Sorts a copy for Percentile, since the caller's figures are const and in run order.
    std::vector<double> sorted = figures;
    std::sort(sorted.begin(), sorted.end());
    const int medianBin = binOf(Percentile(sorted, 0.5));
    // At least 1, because every figure was counted in some bin, so the division for the bars is
    // sound.
    const int most = *std::max_element(counts.begin(), counts.end());
    std::string text;
    for (int bin = 0; bin < bins; ++bin) {
        const int count = counts[static_cast<std::size_t>(bin)];
        // A bin that is not empty gets at least one mark, so a lone outlier stays visible: 1 run
        // against a fullest bin of 200 at width 40 rounds to 0 and is raised to 1. Only an empty
        // bin has no bar.
        const int bar = count == 0 ? 0 : std::max(1, static_cast<int>(std::lround(double(count) / most * width)));
        char row[64];
        // The label is the bin's lower edge: from 10 to 20 in 5 bins, bin 2 is labelled 14.
        std::snprintf(row, sizeof row, "  %10.3f %6d |", low + span * bin / bins, count);
        text += row + std::string(static_cast<std::size_t>(bar), '#') + (bin == medianBin ? "  <- median" : "") + "\n";
    }
    return text;
}

// The text counterpart of ProfileJson, one aligned line per item. A field added to one usually
// belongs in the other.
std::string FormatProfile(const SystemProfile& p) {
    std::string present, absent;
    // The conditional picks which string to append to. Each name brings its own leading space,
    // which is why the "Features:" label below is one space shorter than the others.
    for (const Flag& flag : kFlags) (p.*flag.field ? present : absent) += std::string(" ") + flag.name;
    const OSVERSIONINFOA& v = p.VersionInfo;
    // The explicit std::string makes the chain string concatenation from its first plus sign on.
    return std::string("Vendor:            ") + p.VendorText + "\n" +
           "Brand:             " + p.BrandText + "\n" +
           "Family:            " + std::to_string(p.Family) + " (extended " + std::to_string(p.ExtendedFamily) +
           "), displayed as " + std::to_string(DisplayFamily(p)) + "\n" +
           "Model:             " + std::to_string(p.Model) + " (extended " + std::to_string(p.ExtendedModel) +
           "), displayed as " + std::to_string(DisplayModel(p)) + "\n" +
           "Stepping:          " + std::to_string(p.Stepping) + "\n" +
           "Processor type:    " + std::to_string(p.ProcessorType) + "\n" +
           "Brand index:       " + std::to_string(p.BrandIndex) + "\n" +
           "Logical IDs:       " + std::to_string(p.LogicalProcessorCount) + "\n" +
           "Initial APIC id:   " + std::to_string(p.InitialApicId) + "\n" +
           "Features:         " + present + (absent.empty() ? "" : " (absent:" + absent + ")") + "\n" +
           "Cache descriptors: " + Hex32(p.CacheDescriptors[0]) + " " + Hex32(p.CacheDescriptors[1]) + " " +
           Hex32(p.CacheDescriptors[2]) + " " + Hex32(p.CacheDescriptors[3]) + "\n" +
           "CPUID leaves:      standard up to " + std::to_string(p.HighestStandardLeaf) + ", extended " +
           std::to_string(p.ExtendedLeafCount) + "\n" +
           "Processors:        " + std::to_string(p.ProcessorCount) + "\n" +
           "Memory:            " + std::to_string(p.TotalPhysicalMiB) + " MiB\n" +
           "OS version:        " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) + "." +
           std::to_string(v.dwBuildNumber) + (v.szCSDVersion[0] ? std::string(" ") + v.szCSDVersion : "") + "\n";
}

// Builds the report from the context down to the details: runs, clock, core, precision, then the
// tables and the optional sections. Sections that depend on an option or an optional result are
// skipped whole when it is absent.
std::string FormatText(const StatsOptions& options, const Measurements& m, const Analysis& a,
                       const SystemProfile& profile) {
    // The short kernel's count stands for both, so the "of N" figures below rely on the two
    // kernels having been run equally often.
    const int runs = static_cast<int>(m.shortKernel.ticks.size());
    std::string text = "test64-stats: " + std::to_string(runs) + " runs of each kernel after " +
                       std::to_string(options.warmup) + " warm-up runs; " + std::to_string(KERNEL_ITERATIONS_PER_RUN) +
                       " iterations of " + std::to_string(KERNEL_PRODUCTS_PER_ITERATION) + " products a run\n";
    // A nonzero signal number means that the runs were cut short; the run counts printed are then
    // those actually reached, not those asked for.
    if (m.stopSignal)
        text += "Interrupted after " + std::to_string(runs) + " runs (" + SignalName(m.stopSignal) +
                "): the figures are those of the runs measured until then\n";
    text += std::string("Processor: ") + profile.BrandText + "\n";
    // The parentheses are needed: plus binds tighter than the conditional operator. Processor 0 is
    // a valid choice, and it is the optional's presence, not its value, that is tested.
    text += "Thread: " + (options.pinCpu ? "pinned to processor " + std::to_string(*options.pinCpu) : "not pinned") +
            "\n";
    text += "Clock: TSC ~" + Fixed(m.ticksPerSecond / 1e9, 2) + " GHz; core " + Fixed(a.clock.median) +
            " cycles per tick (median; " + Fixed(a.clock.lowest) + " to " + Fixed(a.clock.highest) +
            " from the 5th to the 95th percentile), from dependent IMULs before and after every run\n";
    text += "Clock-stable runs: short " + std::to_string(a.shortKernel.runs.ClockStable()) + ", long " +
            std::to_string(a.longKernel.runs.ClockStable()) + " of " + std::to_string(runs) +
            " (the two calibrations within " + Fixed(100 * kClockStabilityBound, 0) + "%)\n";
    text += CoreLine(a);
    // Printed only when some run of either kernel was dropped for this reason.
    if (a.shortKernel.runs.tooFast + a.longKernel.runs.tooFast > 0)
        text += "Too fast for their clock: short " + std::to_string(a.shortKernel.runs.tooFast) + ", long " +
                std::to_string(a.longKernel.runs.tooFast) +
                " runs below Tukey's lower outer fence and 1% under the median, left out\n";
    // Reports the precision reached even when the target was missed, so an interrupted or
    // exhausted run still shows how close it came.
    if (a.precision) {
        const PrecisionReached& p = *a.precision;
        text += "Precision: short " + PercentText(p.shortPercent) + ", long " + PercentText(p.longPercent) +
                " of the median cycles; target +/-" + PercentDigits(p.targetPercent) + "% " +
                (p.met ? "met" : "not met") + " after " + std::to_string(runs) + " runs in " + Fixed(m.seconds, 1) +
                " s\n";
    }
    if (options.profile) text += "\n" + FormatProfile(profile);

    text += "\nCore cycles per product (each run at its own clock; counted runs only)\n";
    text += kTableHeader;
    // Pointers, so the analyses with their per-run data are not copied. The same list serves both
    // tables and keeps the kernels in the same order.
    const std::pair<const char*, const KernelAnalysis*> kernels[] = {{"short", &a.shortKernel},
                                                                     {"long", &a.longKernel}};
    // A kernel without a cycles summary still gets a line, with the reason in place of the
    // figures.
    for (const auto& [name, kernel] : kernels)
        text += kernel->cyclesPerProduct ? SummaryRow(name, *kernel->cyclesPerProduct)
                                         : std::string("  ") + name + "  " + NoCyclesReason(kernel->runs) + "\n";
    text += "\nTicks per product (every run)\n";
    text += kTableHeader;
    // Needs no such fallback: ticks are summarised over every run, whatever its clock or core did.
    for (const auto& [name, kernel] : kernels) text += SummaryRow(name, kernel->ticksPerProduct);
    text += "(*) the min is a lower bound, not a typical figure; MAD is 1.4826 times the median absolute deviation;\n"
            "    outliers are mild/severe beyond Tukey's fences (1.5/3 IQR), and are kept\n";

    // A kernel that could not be compared still gets its own row, from ComparisonRow, and the
    // overall reason or note follows only if it is not empty.
    if (a.comparison) {
        text += "\nCompared with " + Printable(a.comparison->path) + " (median cycles per product)\n";
        text += "          baseline  this run   change [95% CI]                p-value  verdict\n";
        text += ComparisonRow("short", a.comparison->shortKernel) + ComparisonRow("long", a.comparison->longKernel);
        if (!a.comparison->notComparable.empty()) text += "  not comparable: " + a.comparison->notComparable + "\n";
        if (!a.comparison->note.empty()) text += "  note: " + a.comparison->note + "\n";
    }
    // Plots the counted runs only. With none, FormatHistogram returns an empty string and the
    // heading stands alone.
    if (options.histogram) {
        const std::pair<const char*, const KernelAnalysis*> counted[] = {{"Short", &a.shortKernel},
                                                                         {"Long", &a.longKernel}};
        for (const auto& [name, kernel] : counted)
            text += std::string("\n") + name + " kernel, cycles per product, run by run (counted runs)\n" +
                    FormatHistogram(kernel->runs.cycles);
    }
    return text;
}

// Builds each row in up to three pieces: the method's identity, its figures, and its speed with a
// bar. A row can end after the first or second piece.
std::string FormatMethods(const std::vector<MethodRow>& rows) {
    std::string text =
        "\nWays to compute a*b mod m, in core cycles per product (median [95% CI]; each run at its own clock)\n"
        "  method      domain         lanes  operands                  throughput                   latency"
        "     ticks  speed vs div\n";
    for (const MethodRow& row : rows) {
        char head[96];
        std::snprintf(head, sizeof head, "  %-11s %-14s %5d  %-24s ", row.name.c_str(), row.domain.c_str(), row.lanes,
                      row.operands.c_str());
        text += head;
        // Ends the row early with what the method needs; it has no figures to print.
        if (!row.supported) {
            text += "not supported here (needs " + row.needs + ")\n";
            continue;
        }
        char figures[160];
        // The strings from WithCi and Fixed are temporaries that last until this whole call is
        // over, so their c_str pointers are good here but must not be kept in variables first.
        std::snprintf(figures, sizeof figures, "%-28s %8s %9s", 
                      row.throughput ? WithCi(row.throughput->median, row.throughput->medianCi).c_str() : "no stable run",
                      row.latency ? Fixed(row.latency->median).c_str() : "-",
                      row.ticks ? Fixed(row.ticks->median).c_str() : "-");
        text += figures;
        // Traced: div itself has ratio 1, log2 is 0, and 6 * (0 + 4) gives 24 marks; 16 times
        // faster gives 48 and 2 times slower gives 18. The clamp stops the bar at 60 marks,
        // reached at 64 times, and keeps at least one. The logarithm needs a ratio above zero. A
        // row without a ratio gets neither number nor bar.
        if (row.relativeToDiv) {
            // On a log scale, so that 16 times faster and 2 times slower both
            // fit: 24 marks for div's own speed, 6 more or fewer a doubling.
            const int bar = std::clamp(static_cast<int>(std::lround(6 * (std::log2(*row.relativeToDiv) + 4))), 1, 60);
            char speed[16];
            std::snprintf(speed, sizeof speed, "%6.2fx ", *row.relativeToDiv);
            text += std::string("  ") + speed + std::string(static_cast<std::size_t>(bar), '#');
        }
        text += "\n";
    }
    // Takes the iteration and step counts from the constants, but the bar's scale is written out
    // in words and must be changed together with the formula above.
    text += "  (throughput: independent products, " + std::to_string(kMethodIterations) +
            " iterations a run; latency: x <- x*b mod m, " + std::to_string(kLatencySteps) + " a run;\n"
            "   speed vs div: div's throughput cycles over the row's, on the same operands; the bar is\n"
            "   logarithmic, 24 # for div, 6 more for each doubling of speed)\n";
    return text;
}

// Returns one object per row, in row order, and every object has the same keys: a missing figure,
// an empty need and a modulus of 0 are written as null.
nlohmann::json MethodsJson(const std::vector<MethodRow>& rows) {
    // Made an array at once, so that no rows give [] rather than null.
    nlohmann::json methods = nlohmann::json::array();
    const auto optionalSummary = [](const std::optional<Summary>& s) {
        return s ? SummaryJson(*s) : nlohmann::json(nullptr);
    };
    for (const MethodRow& row : rows) {
        methods.push_back({
            {"name", row.name},
            {"domain", row.domain},
            {"operands", row.operands},
            {"modulus", row.modulus == 0 ? nlohmann::json(nullptr) : nlohmann::json(row.modulus)},
            {"lanes", row.lanes},
            {"supported", row.supported},
            {"needs", row.needs.empty() ? nlohmann::json(nullptr) : nlohmann::json(row.needs)},
            {"throughput_cycles_per_product", optionalSummary(row.throughput)},
            {"latency_cycles_per_product", optionalSummary(row.latency)},
            {"ticks_per_product", optionalSummary(row.ticks)},
            {"relative_to_div", row.relativeToDiv ? nlohmann::json(*row.relativeToDiv) : nlohmann::json(nullptr)},
        });
    }
    return methods;
}

// One prefixed line per warning, and an empty string when there are none, so the result can be
// printed without a test.
std::string FormatWarnings(const Analysis& analysis) {
    std::string text;
    for (const Warning& warning : analysis.warnings) text += "test64-stats: warning: " + warning.message + "\n";
    return text;
}

// Indents by two spaces and leaves non-ASCII characters as they are. The replace handler matters:
// by default dump throws on a string that is not valid UTF-8, and texts such as a path or a
// processor name need not be; here the bad bytes become the replacement character.
std::string JsonText(const nlohmann::json& document) {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Builds the whole document in memory for JsonText to write. The top-level keys are there in every
// document, with null for a part that does not apply, so a reader tests the value and not the key.
nlohmann::json ToJson(const StatsOptions& options, const Measurements& m, const Analysis& a,
                      const SystemProfile& profile) {
    // An array from the start, so that a run without warnings gives an empty list and not null.
    nlohmann::json warnings = nlohmann::json::array();
    for (const Warning& warning : a.warnings) warnings.push_back({{"kind", warning.kind}, {"message", warning.message}});
    // Stays null when no precision was asked for. Inside the object, an infinite percentage also
    // becomes null, through Percent.
    nlohmann::json precision = nullptr;
    if (a.precision)
        precision = {{"target_percent", a.precision->targetPercent},
                     {"reached_percent", {{"short", Percent(a.precision->shortPercent)},
                                          {"long", Percent(a.precision->longPercent)}}},
                     {"met", a.precision->met}};
    // Stays null without a baseline. With one, the thresholds and the resample count go in beside
    // the verdicts, so that they can be understood later.
    nlohmann::json comparison = nullptr;
    if (a.comparison)
        comparison = {{"baseline", a.comparison->path},
                      {"not_comparable", a.comparison->notComparable.empty()
                                             ? nlohmann::json(nullptr)
                                             : nlohmann::json(a.comparison->notComparable)},
                      {"note", a.comparison->note.empty() ? nlohmann::json(nullptr) : nlohmann::json(a.comparison->note)},
                      {"noise_threshold", kNoiseThreshold},
                      {"significance", kSignificance},
                      {"bootstrap_resamples", kBootstrapResamples},
                      {"kernels", {{"short", ComparisonJson(a.comparison->shortKernel)},
                                   {"long", ComparisonJson(a.comparison->longKernel)}}}};
    // The order here is for the reader of the code: nlohmann::json keeps object keys sorted, so
    // moving a line does not change the output, while renaming a key does.
    return {
        {"schema_version", kSchemaVersion},
        {"version", TEST64_VERSION},
        {"runs", m.shortKernel.ticks.size()},
        {"interrupted", m.stopSignal ? nlohmann::json{{"signal", SignalName(m.stopSignal)},
                                                      {"runs", m.shortKernel.ticks.size()}}
                                     : nlohmann::json(nullptr)},
        {"warmup", options.warmup},
        {"seconds", m.seconds},
        {"iterations_per_run", static_cast<int>(kIterationsPerRun)},
        {"products_per_iteration", static_cast<int>(kProductsPerIteration)},
        {"pinned_cpu", options.pinCpu ? nlohmann::json(*options.pinCpu) : nlohmann::json(nullptr)},
        {"clock", {{"tsc_hz_estimate", m.ticksPerSecond},
                   {"cycles_per_tick_estimate", a.clock.median},
                   {"cycles_per_tick_range", {{"p5", a.clock.lowest}, {"p95", a.clock.highest}}},
                   {"imul_latency_cycles", kImulLatencyCycles},
                   {"calibration_imuls", kCalibrationChainIterations * kImulsPerChainIteration},
                   {"stability_bound", kClockStabilityBound},
                   {"clock_unstable_runs", a.clock.unstableRuns},
                   {"hypervisor", m.hypervisor}}},
        {"core", CoreJson(a.core, m.activity)},
        {"kernels", {{"short", KernelJson(m.shortKernel, a.shortKernel)},
                     {"long", KernelJson(m.longKernel, a.longKernel)}}},
        {"precision", precision},
        {"comparison", comparison},
        {"warnings", warnings},
        {"profile", ProfileJson(profile)},
    };
}
