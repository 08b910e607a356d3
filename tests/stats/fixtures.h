// Fixtures for test64-stats' tests: runs of a known cost under a known
// clock with the core probe's figure chosen by the test, a fixed profile,
// fixed method rows, and Windows' processor records.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysis.h"
#include "analysis/run_fates.h"
#include "engine/core_clock.h"
#include "engine/measure.h"
#include "engine/method_runs.h"
#include "model/report.h"
#include "system_profile.h"

// The probe figure of a quiet core in these series: cycles per ADD, and
// per operation of the other legs (IMUL, FMUL, PMULUDQ).
// The measured thresholds, as the program judges its runs by them.
inline const Thresholds kThresholds{};

// The measurements with every run judged by other bounds.
inline Measurements JudgedBy(Measurements measured, const Thresholds& thresholds) {
    measured.JudgeBy(thresholds);
    return measured;
}

constexpr double kQuietProbe = 0.2;
constexpr std::array<double, kProbeLegCount - 1> kQuietLegs = {0.334, 1.0, 0.5};

// A run of true cost `cycles` per product under a clock of `before` and
// `after` cycles per tick, the ticks following the clock the run mostly
// saw; its probe read `probe` cycles per ADD at that clock, and its other
// legs `legs`.
inline void AddRun(RoutineSamples& samples, double cycles, double before, double after, double probe = kQuietProbe,
                   const std::array<double, kProbeLegCount - 1>& legs = kQuietLegs) {
    const double factor = (before + after) / 2;
    ProbeTicks probeTicks{};
    for (std::size_t leg = 0; leg < kProbeLegCount; ++leg) {
        const double ops = static_cast<double>(kProbeLegs[leg].iterations) * kProbeLegs[leg].opsPerIteration;
        probeTicks[leg] = std::llround((leg == 0 ? probe : legs[leg - 1]) * ops / factor);
    }
    samples.runs.push_back(
        {static_cast<std::int64_t>(std::llround(cycles * samples.productsPerRun / factor)), before, after, probeTicks});
}

// Measurements of test64's kernels, each with its name and no run yet.
inline Measurements KernelMeasurements() {
    Measurements m;
    for (const KernelRoutine& kernel : kKernels) m.kernels.push_back(KernelSamples(kernel));
    m.ticksPerSecond = 2.1e9;  // a plausible counter, which a saved document's reader checks
    return m;
}

// A run as a table of cases gives it to the rule: its cycles, and whether
// its clock held and its probe read quiet.
struct Observed {
    double cycles;
    bool clockStable = true;
    bool probeQuiet = true;
};

// The one rule over such runs, under band (a kernel's: kThresholds.shortBand).
inline JudgedRuns CountObserved(double band, const std::vector<Observed>& observed, const Thresholds& thresholds,
                                const RecordFigure* record = nullptr) {
    std::vector<MeasuredRun> runs;
    for (const Observed& run : observed) runs.push_back(ObservedRun(run.cycles, run.clockStable, run.probeQuiet));
    return CountRuns(band, runs, thresholds, record);
}

// A processor as its history knows it, of that brand.
inline ProcessorIdentity ExampleIdentity(const std::string& brand = "Example 16-Core Processor") {
    ProcessorIdentity identity;
    identity.kernels = "0123456789abcdef";
    identity.signature = "family 26 model 2 stepping 1";
    identity.brand = brand;
    identity.microcode = "0xb002116";
    identity.hypervisor = true;
    return identity;
}

// Text as it reads with its lines joined where they were wrapped to fit
// the terminal (a line break and the indent of the line it continues).
inline std::string Unwrapped(const std::string& text) {
    std::string joined;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == ' ') {
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            joined += ' ';
            continue;
        }
        joined += text[i];
    }
    return joined;
}

// The kinds of the report's warnings, in order.
inline std::vector<std::string> WarningKinds(const Report& report) {
    std::vector<std::string> kinds;
    for (const Warning& warning : report.warnings) kinds.push_back(WarningKindName(warning.kind));
    return kinds;
}

// The report's kernel of that name.
inline const RoutineResult& Kernel(const Report& report, const std::string& name) {
    for (const RoutineResult& routine : report.routines)
        if (routine.IsKernel() && routine.name == name) return routine;
    throw std::out_of_range("no kernel " + name);
}

// The report's row of that name ("div (random, 50-bit m)", "short").
inline const RoutineResult& Row(const Report& report, const std::string& name) {
    for (const RoutineResult& routine : report.routines)
        if (routine.RowName() == name) return routine;
    throw std::out_of_range("no row " + name);
}

// A profile that is the same on every machine.
inline const SystemProfile& FixedProfile() {
    static SystemProfile p;
    std::strcpy(p.VendorText, "AuthenticAMD");
    std::strcpy(p.BrandText, "Example 16-Core Processor");
    p.Family = 15, p.Model = 4, p.Stepping = 0, p.ExtendedFamily = 11, p.ExtendedModel = 4;
    p.ProcessorType = 0, p.BrandIndex = 0, p.LogicalProcessorCount = 2, p.InitialApicId = 1;
    p.HasFpu = p.HasMmx = p.HasSse = p.HasSse2 = p.HasSse3 = p.HasHtt = p.HasLongMode = 1;
    p.Has3DNow = p.Has3DNowExt = 0;
    p.CacheDescriptors[0] = p.CacheDescriptors[1] = p.CacheDescriptors[2] = p.CacheDescriptors[3] = 0;
    p.HighestStandardLeaf = 16, p.ExtendedLeafCount = 0x28, p.ProcessorCount = 2, p.TotalPhysicalMiB = 24000;
    p.VersionInfo = {};
    p.VersionInfo.dwMajorVersion = 6, p.VersionInfo.dwMinorVersion = 1, p.VersionInfo.dwBuildNumber = 0;
    return p;
}

// 40 rounds of both kernels: a steady core with a slow tail (three runs
// of each slowed by 13%), one run straddling a clock step, two whose probe
// read busy beside a short run at its floor, and one faster than its clock
// allows.
inline Measurements FixedRuns() {
    Measurements m = KernelMeasurements();
    m.hypervisor = true;
    m.seconds = 0.052;
    for (int run = 0; run < 40; ++run) {
        const double jitter = 0.001 * ((run * 37) % 11) + (run % 17 == 0 ? 0.8 : 0);
        const double clock = run < 20 ? 1.70 : 1.75;
        AddRun(m.kernels[0], 6.0 + jitter, clock, run == 20 ? 1.70 : clock, run == 7 || run == 8 ? 0.26 : 0.198);
        AddRun(m.kernels[1], run == 30 ? 4.7 : 6.1 + 2 * jitter, clock, clock, 0.198 + 0.0001 * (run % 3));
    }
    m.blockEnds = {40};
    return m;
}

// A method's row on the 50-bit operands, of runs runs at `throughput` and
// `latency` cycles per product (a quiet core's jitter), at 1.7 cycles per
// tick.
inline MethodRun MethodRunOf(const char* name, double throughput, double latency, int runs = 9,
                             double step = 0.002) {
    MethodRun run = RowOf(*FindMethod(name), OperandSet::Random50Bit);
    run.supported = true;
    run.variant = &run.method->variants.front();
    run.lanes = run.variant->lanes;
    for (int i = 0; i < runs; ++i) {
        AddRun(run.throughput, throughput + step * i, 1.7, 1.7);
        AddRun(run.latency, latency + step * i, 1.7, 1.7);
    }
    return run;
}

// GetLogicalProcessorInformationEx(RelationProcessorCore) records: one per
// core, with its efficiency class and its processors as a mask of group.
struct CoreRecordSpec {
    std::uint64_t mask = 0;
    unsigned char efficiencyClass = 0;
    std::uint16_t group = 0;
};
inline std::vector<unsigned char> CoreRecords(const std::vector<CoreRecordSpec>& cores) {
    std::vector<unsigned char> records;
    for (const CoreRecordSpec& core : cores) {
        std::vector<unsigned char> record(48, 0);
        const std::uint32_t relationship = 0, size = 48;
        const std::uint16_t groups = 1;
        std::memcpy(&record[0], &relationship, 4);
        std::memcpy(&record[4], &size, 4);
        record[8] = core.mask & (core.mask - 1) ? 1 : 0;  // SMT flag
        record[9] = core.efficiencyClass;
        std::memcpy(&record[30], &groups, 2);
        std::memcpy(&record[32], &core.mask, 8);
        std::memcpy(&record[40], &core.group, 2);
        records.insert(records.end(), record.begin(), record.end());
    }
    return records;
}

// The report of the kernels' runs with these methods' rows.
inline Report AnalyzeWithMethods(const Measurements& kernels, std::vector<MethodRun> runs,
                                 const SystemProfile& profile = FixedProfile()) {
    StatsOptions options;
    options.compareMethods = true;
    MethodsMeasured methods;
    methods.rows = std::move(runs);
    return Analyze(options, kernels, profile, &methods);
}

// The seven real documents of a Zen 5 guest whose core's other hyperthread
// was busy in spells (stats/data/zen5-busy-neighbour, README there), in the
// order they were made, and which of their figures are a quiet core's,
// alone and against the record of the invocations before them. run14's
// long kernel ran slowed but for 161 of its 3704 runs: those reach the
// record and stand at 6.088, within the quiet invocations' 6.077 to 6.088.
struct BusyNeighbourDocument {
    const char* file;
    bool stands[2];          // short, long
    bool standsOnRecord[2];  // the same, replayed into a history
};
inline constexpr BusyNeighbourDocument kBusyNeighbourDocuments[] = {
    {"run02", {true, true}, {true, true}},    {"run06", {true, true}, {true, true}},
    {"run07", {true, true}, {true, true}},    {"run12", {false, false}, {false, false}},
    {"run13", {false, false}, {false, false}}, {"run14", {true, false}, {true, true}},
    {"run16", {true, false}, {true, false}},
};
// The quiet invocations' median figures there.
inline constexpr std::pair<const char*, double> kBusyNeighbourQuiet[] = {{"short", 6.0023}, {"long", 6.080}};

// A document's path, unpacked by the build.
inline std::string BusyNeighbourPath(const BusyNeighbourDocument& document) {
    return std::string(TEST64_BUSY_NEIGHBOUR_DIR) + "/" + document.file + ".json";
}
