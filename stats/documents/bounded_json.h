// A whole JSON document read within the bounds every reader of saved
// documents keeps: nested at most so deep, and no key twice in one object,
// both checked as the text is read, in time linear in its length.
#pragma once

#include <nlohmann/json.hpp>

#include <istream>
#include <optional>
#include <string>

// The document, or none with why in a few words that quote nothing of the
// text: it may be anything.
std::optional<nlohmann::json> ParseBounded(std::istream& text, int maxDepth, std::string& error);
