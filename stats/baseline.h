// An earlier --json document as a baseline: read within bounds, checked
// field by field, and turned into the runs it counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr int kSchemaVersion = 3;         // of the --json document
constexpr int kOldestBaselineSchema = 2;  // the oldest document that compares

// The largest document is one of 1,000,000 runs of each kernel (--runs'
// bound), about 200 bytes a round: some 200 MB. 512 MiB holds it with room
// to spare and stops a wrong file before it eats the memory.
constexpr std::uintmax_t kMaxBaselineBytes = std::uintmax_t{512} << 20;
// The documents nest five deep; anything past this is not one of them.
constexpr int kMaxBaselineDepth = 32;
// A kernel run takes some 10^5 to 10^6 ticks; 10^12 would be hours.
constexpr std::int64_t kMaxRunTicks = 1'000'000'000'000;
// Core cycles per tick: a 6 GHz core on a 1 GHz counter is 6.
constexpr double kMaxCyclesPerTick = 100;

// What a baseline's core probe said (schema 3 on).
struct BaselineCore {
    double quietProbe = 0;  // cycles per ADD
    int sharedRuns = 0, clockStableRuns = 0;

    bool MostlyShared() const { return 2 * sharedRuns > clockStableRuns; }
};

// The per-run cycles per product of each kernel in a baseline document:
// the runs that document counted, chosen by the same rules as this run's.
struct Baseline {
    struct Kernel {
        std::string name;
        std::vector<double> cycles;
    };
    std::string path;
    std::string processor;             // the profile's brand string, as the document has it
    std::vector<Kernel> kernels;       // in kKernels' order
    std::vector<Kernel> methods;       // "barrett (random, 50-bit m)": the throughput runs each row counted
    std::optional<BaselineCore> core;  // none in a schema 2 document

    // The kernel of that name's cycles; none when the document lacks it.
    const std::vector<double>* CyclesOf(const std::string& name) const;
};

// A methods row's name in a Baseline: the method and its operand set.
std::string MethodRoutineName(const std::string& method, const std::string& operands);

// Reads and checks a baseline document; on failure, error says what is
// wrong with it in a few words (any text quoted from the file is short and
// printable), and nothing is returned. A file larger than
// kMaxBaselineBytes, or one that is neither a regular file nor a pipe, is
// refused without reading it.
std::optional<Baseline> LoadBaseline(const std::string& path, std::string& error);

// The same, from the document's text.
std::optional<Baseline> ParseBaseline(const std::string& text, std::string& error);
