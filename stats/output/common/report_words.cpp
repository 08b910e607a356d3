#include "output/common/report_words.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "model/text_format.h"
#include "output/common/display_text.h"

std::string WithCi(const Summary& s) { return WithInterval(s.median, s.interval.low, s.interval.high); }

std::string NoFigure(const RoutineResult& routine) {
    return routine.state == RoutineState::NotReached ? "not measured" : "no figure";
}

std::string NoFigureReason(const RoutineResult& routine) {
    return routine.state == RoutineState::NotReached ? "not measured" : routine.judged.noFigure;
}

void GroupedReasons::Add(const std::string& reason, const std::string& routine) {
    for (auto& [said, routines] : reasons_)
        if (said == reason) return routines.push_back(routine);
    reasons_.push_back({reason, {routine}});
}

std::vector<std::string> GroupedReasons::Lines(const std::string& lead) const {
    std::vector<std::string> lines;
    for (const auto& [reason, routines] : reasons_) lines.push_back(lead + Joined(routines) + ": " + reason);
    return lines;
}

std::string InterruptionText(const std::optional<Interruption>& i) {
    if (!i) return "";
    std::string text = "Interrupted by " + i->signal + " during " + InterruptedRunsName(i->during) + ", after " +
                       std::to_string(i->runsEach) +
                       " runs of each kernel: the figures are those of the runs measured until then\n";
    if (!i->cutShort.empty()) text += "  cut short: " + Printable(Joined(i->cutShort)) + "\n";
    if (!i->notReached.empty()) text += "  not measured: " + Printable(Joined(i->notReached)) + "\n";
    return text;
}

std::string ProvenanceText(const RunMetadata& m) {
    std::string text;
    if (!m.time.empty()) text += " " + m.time;
    if (!m.host.empty()) text += " on " + m.host;
    if (!m.version.empty()) text += " by test64-stats " + m.version;
    if (!m.commandLine.empty()) {
        // As a shell would take it back: a word with a blank or a quote quoted.
        std::vector<std::string> words{"test64-stats"};
        for (const std::string& word : m.commandLine) {
            if (!word.empty() && word.find_first_of(" \t'\"\\$`") == std::string::npos) {
                words.push_back(word);
                continue;
            }
            std::string quoted = "'";
            for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            words.push_back(quoted + "'");
        }
        text += ", as " + Joined(words, " ");
    }
    // By key, as a saved document gives them back.
    std::vector<std::pair<std::string, std::string>> byKey = m.labels;
    std::stable_sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> labels;
    for (const auto& [key, value] : byKey) labels.push_back(key + "=" + value);
    if (!labels.empty()) text += " (labels: " + Joined(labels, " ") + ")";
    return text.empty() ? "" : Printable("Ran" + text);
}

std::string GateText(const GateOutcome& gate) {
    const std::string asked = "--fail-on " + Joined(gate.conditions, " ");
    return Printable(gate.met.empty() ? asked + ": passed, none met" : asked + ": failed: " + Joined(gate.met, "; "));
}

std::string CpuRanges(std::vector<unsigned> cpus) {
    std::sort(cpus.begin(), cpus.end());
    std::string text;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t last = i;
        while (last + 1 < cpus.size() && cpus[last + 1] == cpus[last] + 1) ++last;
        text +=
            (text.empty() ? "" : ",") + std::to_string(cpus[i]) + (last > i ? "-" + std::to_string(cpus[last]) : "");
        i = last + 1;
    }
    return text;
}

std::string ReadingsText(const std::vector<CandidateReading>& readings) {
    std::vector<unsigned> quiet;
    std::vector<std::string> above;
    for (const CandidateReading& reading : readings) {
        if (reading.quiet)
            quiet.push_back(reading.cpu);
        else
            above.push_back(Format("%u (%s %+.0f%%)", reading.cpu, reading.slowestLeg.c_str(), 100 * reading.excess));
    }
    std::vector<std::string> parts;
    if (!quiet.empty()) parts.push_back("quiet " + CpuRanges(quiet));
    if (!above.empty()) parts.push_back("above " + Joined(above, ", "));
    return Joined(parts, "; ");
}

std::string PlacementText(const Placement& p) {
    std::string text = "pinned to processor " + std::to_string(p.chosen);
    const std::string against = p.basis == PlacementBasis::Record ? "against the record" : "against one another";
    if (p.candidates.size() == 1)
        text += Format(", chosen: where the thread was, which read quiet %s (slowest leg %s %+.1f%%)", against.c_str(),
                       p.candidates.front().slowestLeg.c_str(), 100 * p.candidates.front().excess);
    else if (p.candidates.size() > 1)
        text += Format(", chosen of %zu read %s: ", p.candidates.size(), against.c_str()) + ReadingsText(p.candidates);
    for (const ProcessorMove& move : p.moves)
        text += Format(
            "; moved from processor %u after %d runs of each kernel (%.2f s), its core busy throughout, "
            "to %u",
            move.from, move.runs, move.seconds, move.to);
    return text;
}
