/*
 * Sets saved results side by side, with the first file as the reference for the rest. CompareFiles
 * gathers the routine names of all files, asks WhyFilesDoNotCompare once for each later file, then
 * fills a row per routine with summaries and comparisons. The per-file lists and each row's
 * entries follow the order of the files, so one index serves them all. An empty list of files
 * gives an empty comparison.
 */
#include "compare_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core_check.h"

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A text of spaces alone has no first character to cut from; other white space is kept.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Percent(double fraction) {
    char text[32];
    // The sign is always written and the figure rounded to a whole number: 0.123 gives "+12%".
    std::snprintf(text, sizeof text, "%+.0f%%", 100 * fraction);
    return text;
}

void AddName(std::vector<std::string>& names, const std::string& name) {
    // Keeps the order in which names are first seen, which becomes the order of the rows.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

std::string WhyFilesDoNotCompare(const ResultFile& first, const ResultFile& other) {
    // The later file is looked at first, so when both cores were mostly shared the reason names
    // that one.
    for (const ResultFile* file : {&other, &first}) {
        const std::optional<BaselineCore>& core = file->result.core;
        if (core && core->MostlyShared())
            return "the core was shared in " + file->label + "'s run: " + std::to_string(core->sharedRuns) + " of " +
                   std::to_string(core->clockStableRuns) + " runs";
    }
    const std::optional<BaselineCore>&a = first.result.core, &b = other.result.core;
    // The probes can be set against each other only on the same processor and when both files have
    // one. Otherwise "" says that no reason was found, not that the cores were quiet.
    if (!a || !b || Trimmed(first.result.processor) != Trimmed(other.result.processor)) return "";
    const double ratio = b->quietProbe / a->quietProbe;
    if (ratio > 1 + kSharedCoreBound)
        return "the core was shared in " + other.label + "'s run: probe " + Percent(ratio - 1) + " over " +
               first.label + "'s";
    // The reciprocal makes the test even in both directions: were the bound 0.25, the limits would
    // be 1.25 and 0.8. Probes of 13 and 10 give 0.77, reported as 1 / 0.77 - 1, or +30%.
    if (ratio < 1 / (1 + kSharedCoreBound))
        return "the core was shared in " + first.label + "'s run: probe " + Percent(1 / ratio - 1) + " over " +
               other.label + "'s";
    return "";
}

FilesComparison CompareFiles(const std::vector<ResultFile>& files) {
    FilesComparison comparison;
    std::vector<std::string> names;
    for (const ResultFile& file : files)
        for (const Baseline::Kernel& kernel : file.result.kernels) AddName(names, kernel.name);
    // A second pass, so that every file's kernels come before any file's methods.
    for (const ResultFile& file : files)
        for (const Baseline::Kernel& method : file.result.methods) AddName(names, method.name);

    bool sameProcessor = true;
    for (const ResultFile& file : files) {
        comparison.labels.push_back(file.label);
        comparison.processors.push_back(Trimmed(file.result.processor));
        // The first file is told by its address, which works because the loop takes references; it
        // has no reason against itself.
        comparison.notComparable.push_back(&file == &files.front() ? "" : WhyFilesDoNotCompare(files.front(), file));
        sameProcessor = sameProcessor && comparison.processors.back() == comparison.processors.front();
        if (!file.result.core)
            comparison.notes.push_back(
                file.label + " has no core probe (schema_version 2): whether its core was shared is not known");
    }
    if (!sameProcessor)
        comparison.notes.push_back(
            "the files are of different processors: they compare by core cycles per product, not by time");

    for (const std::string& name : names) {
        RoutineAcrossFiles& routine = comparison.routines.emplace_back();
        routine.name = name;
        const std::vector<double>* first = files.front().result.CyclesOf(name);
        for (std::size_t f = 0; f < files.size(); ++f) {
            const std::vector<double>* cycles = files[f].result.CyclesOf(name);
            // A file without figures for this routine still gets an entry, an empty one, to keep
            // the index in step.
            routine.cycles.push_back(cycles && !cycles->empty() ? std::optional(Summarize(*cycles)) : std::nullopt);
            // Added before the continue below for the same reason: the reference and files that
            // lack the routine keep an empty comparison.
            std::optional<Comparison>& against = routine.against.emplace_back();
            if (f == 0 || !first || first->empty() || !cycles || cycles->empty()) continue;
            against = Compare(*first, *cycles);
            // Only the verdict is replaced; the rest of what Compare worked out stays.
            if (!comparison.notComparable[f].empty()) against->verdict = Verdict::NotComparable;
        }
    }
    return comparison;
}
