// The methods' assembly loops, counted by unit from the built program and
// held against the mix each variant declares; and the units' legs, against
// the count each leg divides by.
#pragma once

#include <string>
#include <vector>

#include "binary_image.h"
#include "routine_listing.h"
#include "units.h"

// The unit that one decoded instruction ("imul rdx, r10") uses: Unit::Count
// for one that runs on no counted unit (a load, a store, a move, a zeroing
// idiom); false when the instruction is none this check knows.
bool UnitOfInstruction(const std::string& text, Unit& unit);

// The instructions of the loop, the span from the target of the last
// backward branch to that branch, by unit, and all of them as the front
// end passes them (a compare and its branch as one; the count's own DEC
// and branch only there); false, with why in error, when there is no loop
// or an instruction is unknown.
bool CountLoop(const std::vector<DecodedInstruction>& listing, UnitMix& counted, std::string& error);

struct LoopReport {
    std::string routine;
    std::vector<std::string> problems;  // empty when the loop is as declared
};

// Every variant whose loop is in assembly, from the image.
std::vector<LoopReport> CheckMethodLoops(const BinaryImage& image);

// Every unit's leg: its block holds as many instructions of its unit as
// the leg divides its time by.
std::vector<LoopReport> CheckUnitLegs(const BinaryImage& image);
