#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

constexpr double kImulLatency = 3;

std::string Fixed(double value, int decimals = 3) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string SummaryRow(std::string_view label, const Summary& s) {
    char row[160];
    std::snprintf(row, sizeof row, "  %-8.*s %10.3f %10.3f %10.3f %10.3f %10.3f\n", static_cast<int>(label.size()),
                  label.data(), s.min, s.median, s.mean, s.p90, s.max);
    return row;
}

struct Flag {
    const char* name;
    std::uint32_t SystemProfile::*field;
};

const Flag kFlags[] = {
    {"FPU", &SystemProfile::HasFpu},   {"MMX", &SystemProfile::HasMmx},
    {"SSE", &SystemProfile::HasSse},   {"SSE2", &SystemProfile::HasSse2},
    {"SSE3", &SystemProfile::HasSse3}, {"HTT", &SystemProfile::HasHtt},
    {"LM", &SystemProfile::HasLongMode}, {"3DNow!", &SystemProfile::Has3DNow},
    {"3DNowExt", &SystemProfile::Has3DNowExt},
};

nlohmann::json SummaryJson(const Summary& s) {
    return {{"min", s.min}, {"median", s.median}, {"mean", s.mean}, {"p90", s.p90}, {"max", s.max}};
}

nlohmann::json ProfileJson(const SystemProfile& p) {
    nlohmann::json flags = nlohmann::json::object();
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

nlohmann::json KernelJson(const KernelSamples& samples, double cyclesPerTick) {
    const std::vector<double> perProduct = samples.TicksPerProduct();
    return {
        {"ticks_per_product", SummaryJson(Summarize(perProduct))},
        {"ticks_per_iteration", SummaryJson(Summarize(samples.TicksPerIteration()))},
        {"estimated_cycles_per_product", SummaryJson(Summarize(Scaled(perProduct, cyclesPerTick)))},
        {"run_ticks", samples.ticks},
    };
}

}  // namespace

std::uint32_t DisplayFamily(const SystemProfile& p) {
    return p.Family == 0xF ? p.Family + p.ExtendedFamily : p.Family;
}

std::uint32_t DisplayModel(const SystemProfile& p) {
    return (p.Family == 0x6 || p.Family == 0xF) ? (p.ExtendedModel << 4) + p.Model : p.Model;
}

std::string FormatHistogram(const std::vector<double>& figures, int bins, int width) {
    if (figures.empty() || bins < 1) return "";
    const auto [lowest, highest] = std::minmax_element(figures.begin(), figures.end());
    const double low = *lowest;
    const double span = *highest - low;
    if (span == 0) bins = 1;
    std::vector<int> counts(static_cast<std::size_t>(bins), 0);
    for (double figure : figures) {
        const int bin = span == 0 ? 0 : std::min(bins - 1, static_cast<int>((figure - low) / span * bins));
        ++counts[static_cast<std::size_t>(bin)];
    }
    const int most = *std::max_element(counts.begin(), counts.end());
    std::string text;
    for (int bin = 0; bin < bins; ++bin) {
        const int count = counts[static_cast<std::size_t>(bin)];
        const int bar = count == 0 ? 0 : std::max(1, static_cast<int>(std::lround(double(count) / most * width)));
        char row[64];
        std::snprintf(row, sizeof row, "  %10.3f %6d |", low + span * bin / bins, count);
        text += row + std::string(static_cast<std::size_t>(bar), '#') + "\n";
    }
    return text;
}

std::string FormatProfile(const SystemProfile& p) {
    std::string present, absent;
    for (const Flag& flag : kFlags) (p.*flag.field ? present : absent) += std::string(" ") + flag.name;
    const OSVERSIONINFOA& v = p.VersionInfo;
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

std::string FormatText(const StatsOptions& options, const Measurements& m, const SystemProfile& profile) {
    std::string text = "test64-stats: " + std::to_string(options.runs) + " runs of each kernel after " +
                       std::to_string(options.warmup) + " warm-up runs; 10000 iterations of 7 products a run\n";
    text += std::string("Processor: ") + profile.BrandText + "\n";
    text += "Thread: " + (options.pinCpu ? "pinned to processor " + std::to_string(*options.pinCpu) : "not pinned") +
            "\n";
    text += "Clock: TSC ~" + Fixed(m.ticksPerSecond / 1e9, 2) + " GHz; core ~" + Fixed(m.cyclesPerTick, 2) +
            " cycles per tick (estimated from dependent IMUL latency)\n";
    if (m.hypervisor)
        text += "Note: running under a hypervisor (CPUID.1:ECX bit 31); the estimates may be off\n";
    if (options.profile) text += "\n" + FormatProfile(profile);

    const std::string header = "                  min     median       mean        p90        max\n";
    const std::vector<double> shortProduct = m.shortKernel.TicksPerProduct();
    const std::vector<double> longProduct = m.longKernel.TicksPerProduct();
    text += "\nTicks per product\n" + header + SummaryRow("short", Summarize(shortProduct)) +
            SummaryRow("long", Summarize(longProduct));
    text += "\nTicks per iteration (7 products)\n" + header +
            SummaryRow("short", Summarize(m.shortKernel.TicksPerIteration())) +
            SummaryRow("long", Summarize(m.longKernel.TicksPerIteration()));
    text += "\nCore cycles per product (estimate)\n" + header +
            SummaryRow("short", Summarize(Scaled(shortProduct, m.cyclesPerTick))) +
            SummaryRow("long", Summarize(Scaled(longProduct, m.cyclesPerTick)));
    if (options.histogram) {
        text += "\nShort kernel, ticks per product, run by run\n" + FormatHistogram(shortProduct);
        text += "\nLong kernel, ticks per product, run by run\n" + FormatHistogram(longProduct);
    }
    return text;
}

nlohmann::json ToJson(const StatsOptions& options, const Measurements& m, const SystemProfile& profile) {
    return {
        {"runs", options.runs},
        {"warmup", options.warmup},
        {"iterations_per_run", static_cast<int>(kIterationsPerRun)},
        {"products_per_iteration", static_cast<int>(kProductsPerIteration)},
        {"pinned_cpu", options.pinCpu ? nlohmann::json(*options.pinCpu) : nlohmann::json(nullptr)},
        {"clock", {{"tsc_hz_estimate", m.ticksPerSecond},
                   {"cycles_per_tick_estimate", m.cyclesPerTick},
                   {"imul_latency_cycles", kImulLatency},
                   {"hypervisor", m.hypervisor}}},
        {"kernels", {{"short", KernelJson(m.shortKernel, m.cyclesPerTick)},
                     {"long", KernelJson(m.longKernel, m.cyclesPerTick)}}},
        {"profile", ProfileJson(profile)},
    };
}
