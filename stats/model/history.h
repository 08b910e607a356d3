// A processor's history: a line for every invocation that measured it, and
// the record those lines make, the quiet figures that earlier invocations
// agree on. The kernels are fixed chains of instructions and their figures
// are in core cycles, so a quiet core of one kind gives the same figures
// every time, whatever its clock; an invocation slowed from its first run
// to its last cannot see that on its own, and its processor's record can.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/metadata.h"

// The history line's schema: 2 gave each invocation its id and bounded
// every value; lines without one are of schema 1, and still read.
constexpr int kHistorySchemaVersion = 2;

// What makes two invocations' figures comparable: the same kernels on the
// same processor, as the system shows it. A change of any part starts a
// new record.
struct ProcessorIdentity {
    std::string kernels;    // a digest of the kernels' source
    std::string signature;  // CPUID's: "family 26 model 2 stepping 1"
    std::string brand;      // trimmed
    std::string microcode;  // as the system gives it; "" where it does not
    bool hypervisor = false;
    // "performance" or "efficiency" on a processor with cores of both
    // kinds, whose runs differ by kind; "" elsewhere, which keeps the key
    // that such a processor's history had before.
    std::string coreType;

    // A short digest of all of it: the name of the record's file.
    std::string Key() const;
};

// One routine's, or one probe leg's, figure in one invocation.
struct HistoryFigure {
    std::string name;              // "short", "long"; a leg's "add", "imul"...
    std::optional<double> figure;  // the median at its floor, when it stood
    double low = 0, high = 0;      // its interval
    std::optional<double> floor;   // where its floor began, when it had one
    int below = 0, within = 0;     // clock-stable runs below and within the floor
    std::string noFigure;          // why it gave none
};

// Whether a routine's name in a history is a methods row's (MethodRowName
// in model/report.h makes them), not a kernel's.
bool IsMethodRowName(std::string_view name);

// One invocation on one processor.
struct HistoryEntry {
    std::string time;        // UTC, "2026-12-14T17:20:05Z"
    std::string invocation;  // its id, so that its line seen twice counts once
    ProcessorIdentity identity;
    std::optional<unsigned> cpu;          // the processor it was pinned to
    std::vector<HistoryFigure> routines;  // the kernels, then the methods' rows ("barrett (random, 50-bit m)")
    std::string methodsBuild;             // with methods' rows: the build of the methods' code that ran them
    std::vector<HistoryFigure> legs;      // the probe's legs: their floors as figures
    std::string verdict;                  // the core's: "quiet", "shared", "busy throughout"
    int slowedRuns = 0, clockStableRuns = 0;
    double slowedBy = 0;  // the slowed runs' median over their figure, less 1
    double seconds = 0;   // the runs' wall time
    RunMetadata metadata;  // where and by what it ran, and its labels (its time is the line's)
};

// What the record holds of one routine or probe leg: the lowest figure
// that at least two invocations agree on, within the routine's band.
struct RecordFigure {
    std::string name;
    double quiet = 0;
    double band = 0;                       // a figure further above it than this fraction is a slowed one
    double spreadLow = 0, spreadHigh = 0;  // the agreeing invocations' figures
    int invocations = 0;                   // how many agree
    std::string since;                     // the first of them, UTC
    std::string build;                     // a methods row's: the methods' build it holds for; "" for the rest
    bool probeLeg = false;                 // a probe leg's, not a routine's

    // The most a quiet core gives: its band above the highest figure that
    // agreed on the record. Above it a figure or a leg was slowed.
    double Ceiling() const { return spreadHigh * (1 + band); }
};

struct ProcessorRecord {
    std::string key;                    // ProcessorIdentity::Key
    int invocations = 0;                // in the history
    std::string since;                  // the first of them
    std::vector<RecordFigure> figures;  // those on record: the kernels', then the probe legs'
    // Why the record may be wrong, each with what to do: invocations that
    // stand together above it, a record that two invocations alone set.
    std::vector<std::string> doubts;

    // The figure of that name on record, or none.
    const RecordFigure* Figure(const std::string& name) const;
};

// The lines of a history that its reader could not count: damaged ones,
// and invocations of another processor, each with the first few line
// numbers, so that a file of a million such lines is one word.
struct SkippedLines {
    static constexpr std::size_t kShown = 5;
    std::size_t damaged = 0, foreign = 0;
    std::vector<std::size_t> firstDamaged, firstForeign;

    std::size_t Count() const { return damaged + foreign; }
    // "3 damaged lines (lines 2, 5, 9) and 1 line of another processor
    // (line 7)"; "" when none was skipped.
    std::string Text() const;
};

// The processors whose histories a folder holds (`history list`): each
// one's identity, its record, how many invocations, from when to when, and
// on which hosts.
struct HistoryListing {
    struct Processor {
        std::string path;
        ProcessorIdentity identity;
        ProcessorRecord record;
        std::size_t invocations = 0;
        std::string first, last;         // UTC
        std::vector<std::string> hosts;  // in the order seen
        SkippedLines skipped;
        std::string unreadable;  // why the file could not be read, or ""
    };
    std::string folder;
    std::vector<Processor> processors;
};

// A history as `test64-stats history` shows it: the record and the
// invocations in order, within what was asked (--since, --processor).
struct ProcessorHistory {
    ProcessorIdentity identity;
    ProcessorRecord record;
    std::vector<HistoryEntry> entries;
    SkippedLines skipped;
    std::size_t repeated = 0;  // lines of an invocation seen before, counted once
    // When `history --forget` last started the record afresh (UTC), or "":
    // the invocations before it are shown, and set no record.
    std::string forgotten;
};
