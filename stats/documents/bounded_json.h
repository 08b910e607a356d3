// A whole JSON document read within the bounds every reader of saved
// documents keeps: at most kMaxBaselineBytes, nested at most
// kMaxBaselineDepth deep, and no key twice in one object, the last two
// checked as the text is read, in time linear in its length. Every saved
// document, a run's or a comparison's baseline, of any schema, comes in
// through here, so that each is refused alike.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <istream>
#include <optional>
#include <string>

// A parsed document that is let go unfreed when an exception unwinds past
// it. Out of memory, freeing a large document would allocate (a json
// value moves its children onto a vector as it frees them), and an
// allocation that fails inside a destructor ends the program; the program
// that runs out exits at once, so what it leaks it never misses.
class BoundedJson {
public:
    BoundedJson() : value_() {}
    BoundedJson(BoundedJson&& other) noexcept : value_(std::move(other.value_)) {}
    BoundedJson(const BoundedJson&) = delete;
    BoundedJson& operator=(const BoundedJson&) = delete;
    BoundedJson& operator=(BoundedJson&&) = delete;
    ~BoundedJson() {
        if (std::uncaught_exceptions() <= unwinding_) value_.~basic_json();
    }

    nlohmann::json& operator*() { return value_; }
    const nlohmann::json& operator*() const { return value_; }
    const nlohmann::json* operator->() const { return &value_; }

private:
    union {
        nlohmann::json value_;
    };
    int unwinding_ = std::uncaught_exceptions();  // the exceptions in flight when it was made
};

// The document, or none with why in a few words (what they quote of the
// text is short and printable: it may be anything).
std::optional<BoundedJson> ParseBounded(std::istream& text, std::string& error);
std::optional<BoundedJson> ParseBounded(const std::string& text, std::string& error);
// The same of the file at path; a file larger than the bound, or one that
// is neither a regular file nor a pipe, is refused without reading it.
std::optional<BoundedJson> ReadBounded(const std::string& path, std::string& error);
