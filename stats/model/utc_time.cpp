#include "model/utc_time.h"

#include <chrono>
#include <cstddef>
#include <cstdio>

namespace {

// The number of `digits` digits at text[at], or none.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// True when text, of the shape "YYYY-MM-DDTHH:MM:SS" cut after a field,
// names a time that is: each field present within its range.
bool ValidFields(std::string_view text) {
    static constexpr char kShape[] = "0000-00-00T00:00:00";
    if (text.size() > sizeof kShape - 1) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((kShape[i] == '0') != (text[i] >= '0' && text[i] <= '9') || (kShape[i] != '0' && text[i] != kShape[i]))
            return false;
    // Only whole fields: a year, then two digits at a time.
    if (text.size() != 4 && text.size() != 7 && text.size() != 10 && text.size() != 16 &&
        text.size() != 19)
        return false;
    const std::optional<int> year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    if (month && (*month < 1 || *month > 12)) return false;
    if (day && !std::chrono::year_month_day(std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                            std::chrono::day(static_cast<unsigned>(*day)))
                    .ok())
        return false;
    const std::optional<int> hour = Digits(text, 11, 2), minute = Digits(text, 14, 2), second = Digits(text, 17, 2);
    return (!hour || *hour < 24) && (!minute || *minute < 60) && (!second || *second < 60);
}

}  // namespace

bool IsUtcTime(std::string_view text) {
    return text.size() == 20 && text.back() == 'Z' && ValidFields(text.substr(0, 19));
}

std::optional<std::string> TimePrefix(std::string_view text) {
    std::string prefix(text);
    if (prefix.size() > 10 && prefix[10] == ' ') prefix[10] = 'T';
    // A time of day may say that it is UTC; the history's times all are.
    if (prefix.size() > 10 && prefix.back() == 'Z') prefix.pop_back();
    if (!ValidFields(prefix)) return std::nullopt;
    return prefix;
}

std::optional<std::int64_t> UtcSeconds(std::string_view text) {
    if (!IsUtcTime(text)) return std::nullopt;
    using namespace std::chrono;
    const sys_days day = year_month_day(year(*Digits(text, 0, 4)), month(static_cast<unsigned>(*Digits(text, 5, 2))),
                                        std::chrono::day(static_cast<unsigned>(*Digits(text, 8, 2))));
    return static_cast<std::int64_t>(day.time_since_epoch() / seconds(1)) + *Digits(text, 11, 2) * 3600 +
           *Digits(text, 14, 2) * 60 + *Digits(text, 17, 2);
}

std::string UtcText(std::int64_t seconds) {
    using namespace std::chrono;
    const sys_seconds at{std::chrono::seconds(seconds)};
    const sys_days day = floor<days>(at);
    const year_month_day date(day);
    const hh_mm_ss time(at - day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}
