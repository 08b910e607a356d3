#include "analysis/fail_conditions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "analysis/wording.h"
#include "model/printable_text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

const char* ConditionName(const FailCondition& condition) {
    switch (condition.kind) {
        case FailCondition::Kind::Slower:
            return "slower";
        case FailCondition::Kind::Busy:
            return "busy";
        case FailCondition::Kind::Missing:
            break;
    }
    return "missing";
}

// The slower routines and the missing ones of a comparison, from its
// second result on for slower, in every result for missing.
void Compared(const FailCondition& condition, const ResultsComparison& comparison, std::vector<std::string>& met) {
    for (std::size_t r = 0; r < comparison.results.size(); ++r) {
        const std::string label = ShortLabel(comparison.results[r].label);
        if (condition.kind == FailCondition::Kind::Busy && comparison.results[r].busyThroughout)
            met.push_back(label + ": the core was busy throughout");
        for (const RoutineAcrossResults& routine : comparison.routines) {
            const ComparedCell& cell = routine.cells[r];
            if (condition.kind == FailCondition::Kind::Missing && !cell.cycles && cell.measured)
                met.push_back(label + ": " + Printable(routine.name) + " has no figure (" + Printable(cell.missing) +
                              ")");
            if (condition.kind != FailCondition::Kind::Slower || !cell.against ||
                cell.against->verdict != Verdict::Slower)
                continue;
            const double by = cell.against->ratio - 1;
            if (condition.percent && by <= *condition.percent / 100) continue;
            met.push_back(Format("%s: %s x%.3f [%.3f, %.3f] slower than %s", label.c_str(),
                                 Printable(routine.name).c_str(), cell.against->ratio, cell.against->ratioCi.low,
                                 cell.against->ratioCi.high, ShortLabel(comparison.results.front().label).c_str()));
        }
    }
}

// The reasons each condition gives, each once, after the condition's name:
// two conditions that one cell meets alike ("slower,slower:2") give its
// reason once.
template <typename Reasons>
std::vector<std::string> EachOnce(const std::vector<FailCondition>& conditions, Reasons reasonsFor) {
    std::vector<std::string> met;
    std::unordered_set<std::string> said;
    for (const FailCondition& condition : conditions)
        for (const std::string& reason : reasonsFor(condition))
            if (std::string line = std::string(ConditionName(condition)) + ": " + reason; said.insert(line).second)
                met.push_back(std::move(line));
    return met;
}

}  // namespace

std::optional<FailCondition> FailConditionNamed(const std::string& text, std::string& error) {
    FailCondition condition;
    if (text == "busy") {
        condition.kind = FailCondition::Kind::Busy;
    } else if (text == "missing") {
        condition.kind = FailCondition::Kind::Missing;
    } else if (text == "slower") {
        condition.kind = FailCondition::Kind::Slower;
    } else if (text.rfind("slower:", 0) == 0) {
        const std::string number = text.substr(7);
        // Decimal, as every number on the command line is: strtod alone
        // would take "0x10", "1e1" and " 5".
        const bool decimal = std::any_of(number.begin(), number.end(), IsDigit) &&
                             std::all_of(number.begin(), number.end(), [](char c) { return IsDigit(c) || c == '.'; }) &&
                             std::count(number.begin(), number.end(), '.') <= 1;
        const double percent = decimal ? std::strtod(number.c_str(), nullptr) : -1;
        if (!decimal || !(percent >= 0 && percent <= 1000)) {
            error = "slower:PCT takes a percentage from 0 to 1000: '" + text + "'";
            return std::nullopt;
        }
        condition.percent = percent;
    } else {
        error = "unknown condition '" + text + "' (slower, slower:PCT, busy or missing)";
        return std::nullopt;
    }
    return condition;
}

template <typename Result>
std::optional<GateOutcome> Gate(const std::vector<FailCondition>& conditions, const Result& result) {
    if (conditions.empty()) return std::nullopt;
    GateOutcome gate;
    for (const FailCondition& condition : conditions)
        gate.conditions.push_back(std::string(ConditionName(condition)) +
                                  (condition.percent ? ":" + Format("%g", *condition.percent) : ""));
    gate.met = MetConditions(conditions, result);
    return gate;
}

template std::optional<GateOutcome> Gate(const std::vector<FailCondition>&, const Report&);
template std::optional<GateOutcome> Gate(const std::vector<FailCondition>&, const Sweep&);
template std::optional<GateOutcome> Gate(const std::vector<FailCondition>&, const ResultsComparison&);

std::vector<std::string> MetConditions(const std::vector<FailCondition>& conditions, const Report& report) {
    return EachOnce(conditions, [&](const FailCondition& condition) {
        std::vector<std::string> reasons;
        if (condition.kind == FailCondition::Kind::Busy && report.core.verdict == CoreVerdict::BusyThroughout)
            reasons.push_back("the core was busy throughout");
        if (condition.kind == FailCondition::Kind::Missing)
            for (const RoutineResult& routine : report.routines)
                if (!routine.cycles && routine.methodOnly.supported && routine.state == RoutineState::Complete)
                    reasons.push_back(Printable(routine.RowName()) + " has no figure (" +
                                      Printable(routine.judged.noFigure) + ")");
        if (condition.kind == FailCondition::Kind::Slower && report.comparison)
            Compared(condition, *report.comparison, reasons);
        return reasons;
    });
}

std::vector<std::string> MetConditions(const std::vector<FailCondition>& conditions, const Sweep& sweep) {
    std::vector<std::string> met;
    for (const ProcessorRun& processor : sweep.processors)
        for (std::string& reason : MetConditions(conditions, processor.report))
            met.push_back("processor " + std::to_string(processor.cpu) + ": " + reason);
    return met;
}

std::vector<std::string> MetConditions(const std::vector<FailCondition>& conditions,
                                       const ResultsComparison& comparison) {
    return EachOnce(conditions, [&](const FailCondition& condition) {
        std::vector<std::string> reasons;
        Compared(condition, comparison, reasons);
        return reasons;
    });
}
