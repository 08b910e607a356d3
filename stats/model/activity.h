// What the operating system saw of the thread's core while the runs ran.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// What happened between two readings, as shares of the time that passed.
struct ActivityDuring {
    unsigned cpu = 0;
    std::vector<unsigned> siblings;
    std::optional<double> siblingBusy;  // 0 to 1, of the siblings' time
    std::optional<double> steal;        // 0 to 1, of cpu's time
    std::optional<double> pressure;     // 0 to 1, of the seconds between
    std::optional<std::int64_t> involuntarySwitches;
};
