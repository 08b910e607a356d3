// Times as the history writes them, UTC in ISO 8601 ("2026-12-14T17:20:05Z"),
// and the times a user may name to filter by: such texts sort as their
// times do, so a prefix bounds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// True for a time as the history writes it: "2026-12-14T17:20:05Z", a day
// of the calendar, an hour below 24, a minute and a second below 60.
bool IsUtcTime(std::string_view text);

// A time a user names, as the prefix of the history's times it stands
// for: a year, a month, a day, or a day with an hour, minutes and seconds
// ("2026", "2026-12", "2026-12-14", "2026-12-14T17:00", "2026-12-14 17:00:05Z");
// none for anything else ("yesterday", "2026-13-45", "12/14/2026").
std::optional<std::string> TimePrefix(std::string_view text);

// Seconds since 1970 of a time as the history writes it; none for a text
// that is not one.
std::optional<std::int64_t> UtcSeconds(std::string_view text);

// A time of seconds since 1970 as the history writes it.
std::string UtcText(std::int64_t seconds);
