// A saved --json document, for compare and --baseline: read within
// bounds, checked field by field, and turned into the runs it counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/comparison.h"
#include "model/history.h"
#include "model/report.h"

constexpr int kOldestBaselineSchema = 2;  // the oldest document that compares

// The largest document is one of 1,000,000 runs of each kernel (--runs'
// bound), about 200 bytes a round: some 200 MB. 512 MiB holds it with room
// to spare and stops a wrong file before it eats the memory.
constexpr std::uintmax_t kMaxBaselineBytes = std::uintmax_t{512} << 20;
// The documents nest five deep; anything past this is not one of them.
constexpr int kMaxBaselineDepth = 32;
// A kernel run takes some 10^5 to 10^6 ticks; 10^12 would be hours.
constexpr std::int64_t kMaxRunTicks = 1'000'000'000'000;
// Core cycles per tick: a 6 GHz core on a 1 GHz counter is 6, a 0.8 GHz
// core on a 5 GHz counter 0.16; a hundredth would be no running core.
constexpr double kMinCyclesPerTick = 0.01, kMaxCyclesPerTick = 100;
// The probe's cycles per operation: an ADD takes about 0.2, a multiply
// a few; a hundred would be no running core.
constexpr double kMaxProbeCyclesPerOp = 100;
// Cycles per product of any run a document holds: the kernels take about
// 6, the widest vector method some 0.5, a 128-bit division some 100.
constexpr double kMinCyclesPerProduct = 0.01, kMaxCyclesPerProduct = 100'000;

// Reads and checks a saved document; on failure, error says what is wrong
// with it in a few words (any text quoted from the file is short and
// printable), and nothing is returned. A file larger than
// kMaxBaselineBytes, or one that is neither a regular file nor a pipe, is
// refused without reading it. The result is named after the file
// ("a.json"). Its kernels are judged by the record the document carries
// (a run kept in a history), or without one by `record`, if given.
std::optional<ComparedResult> LoadSavedResult(const std::string& path, const Thresholds& thresholds, std::string& error,
                                              const ProcessorRecord* record = nullptr);

// The same, from the document's text, named label. Each routine's counted
// runs are chosen by the rules this program counts its own by, under the
// thresholds; a routine without one is kept, with why.
std::optional<ComparedResult> ParseSavedResult(const std::string& text, const Thresholds& thresholds,
                                               std::string& error, const std::string& label = "the document");
