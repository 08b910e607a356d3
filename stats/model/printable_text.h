// Text from outside (a file's name, a --label, a brand, a user's argument)
// made safe to show: valid UTF-8, nothing that moves the terminal or turns
// the text around it, and long names cut where every result can show them.
// Below the documents' reader and the outputs, which both show such text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Bytes below 0x20 and 0x7f as \n, \r, \t, \e or \xNN; code points that
// are invisible or turn the text around them (C1 controls, bidirectional
// marks, embeddings, overrides and isolates, zero-width and other format
// characters) as \uXXXX; what is not UTF-8 as U+FFFD (ValidUtf8); the rest
// as it is.
std::string Printable(std::string_view text);

// A name from outside (a --label, a file's name) as tables and charts show
// it: its first kShortLabel bytes, cut at a character's boundary (and not
// after a joiner or a variation selector, which belong to the character
// before them), then "..."; the whole name is shown once, where the result
// is introduced, so that a 100 KB label cannot fill every cell that names
// its result.
constexpr std::size_t kShortLabel = 40;
std::string ShortLabel(std::string_view label);

// At most length bytes of text, then "..." when it was longer, printable.
std::string Excerpt(std::string_view text, std::size_t length = 24);

// The text with every byte sequence that is not UTF-8 replaced by U+FFFD,
// as the JSON output does: a brand in a Windows code page, a hostile file.
std::string ValidUtf8(std::string_view text);

// The text with every byte that is not part of a UTF-8 character written as
// \xNN: a name that stays valid UTF-8 and apart from another that differs
// only in such bytes (two Latin-1 labels would both be U+FFFD throughout).
std::string InvalidBytesShown(std::string_view text);
