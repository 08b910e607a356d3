/*
 * Turns text such as "0-3,8" into processor numbers. ParseCpuList checks the syntax and answers a
 * fault with an empty list, never a partial one; ParseCpusOption builds on it, drops repeats and
 * turns an empty result into an error message.
 */
#include "engine/cpu_list.h"

#include <sstream>

std::vector<unsigned> ParseCpuList(const std::string& text) {
    constexpr unsigned long kLargest = 65535;
    std::string list = text;
    while (!list.empty() && (list.back() == '\n' || list.back() == ' ')) list.pop_back();
    const auto number = [](const std::string& item, unsigned long& value) {
        // Digits alone rule out signs, which std::stoul would accept, and five of them at most
        // keep it from throwing on overflow.
        if (item.empty() || item.size() > 5 || item.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoul(item);
        return value <= kLargest;
    };
    std::vector<unsigned> cpus;
    std::stringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        const std::size_t dash = item.find('-');
        unsigned long first = 0, last = 0;
        const bool valid = dash == std::string::npos
                               ? number(item, first) && number(item, last)
                               : number(item.substr(0, dash), first) && number(item.substr(dash + 1), last);
        if (!valid || first > last) return {};
        for (unsigned long cpu = first; cpu <= last; ++cpu) cpus.push_back(static_cast<unsigned>(cpu));
    }
    // std::getline yields no empty item after a final comma, so "0,1," would otherwise pass as 0
    // 1.
    if (!list.empty() && list.back() == ',') return {};
    return cpus;
}

std::optional<std::vector<unsigned>> ParseCpusOption(const std::string& text, std::string& error) {
    std::vector<unsigned> cpus;
    std::vector<bool> taken;  // by number: linear however long the list
    for (unsigned cpu : ParseCpuList(text)) {
        if (cpu >= taken.size()) taken.resize(cpu + 1, false);
        if (!taken[cpu]) cpus.push_back(cpu);
        taken[cpu] = true;
    }
    // ParseCpuList trims trailing spaces and line feeds, so the untrimmed text is searched here:
    // "0-3 " is refused.
    if (cpus.empty() || text.find_first_of("\n ") != std::string::npos) {
        error = "not a list of processors: '" + text + "' (expected all, or numbers and ranges: 0,2,4-7)";
        return std::nullopt;
    }
    return cpus;
}
