// What the state files share on every system.
#include <chrono>
#include <random>

#include "engine/state_files.h"
#include "model/text_format.h"

std::string UtcNow() {
    using namespace std::chrono;
    // Flooring to days splits the instant in two: the day gives the date, and the remainder gives
    // the time, so 62405 s past midnight is 17:20:05.
    const sys_seconds now = floor<seconds>(system_clock::now());
    const sys_days day = floor<days>(now);
    const year_month_day date(day);
    const hh_mm_ss time(now - day);
    return Format("%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
}

std::string NewInvocationId() {
    std::random_device source;
    std::string id;
    for (int word = 0; word < 4; ++word) id += Format("%08x", static_cast<unsigned>(source()));
    return id;
}
