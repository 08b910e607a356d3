// Where the runs ran, when test64-stats chose the processor (--pin auto):
// what each processor it read before the runs gave, the one it chose, and
// the moves it made when a core turned busy throughout.
#pragma once

#include <string>
#include <vector>

// One leg of the core probe: its name and cycles per operation.
struct LegReading {
    std::string name;
    double cycles = 0;
};

// One processor's brief reading by the core probe's legs.
struct CandidateReading {
    unsigned cpu = 0;
    std::vector<LegReading> legs;  // in the probe's order
    // The slowest leg above what it was judged against (PlacementBasis),
    // as a fraction (0.25: 25%), and its name.
    double excess = 0;
    std::string slowestLeg;
    bool quiet = false;  // every leg within its bound
};

// What the readings were judged against.
enum class PlacementBasis {
    OnlyOne,     // one processor allowed: nothing to choose
    Record,      // the processor's record of the probe's legs
    OneAnother,  // no record of them: the lowest reading of each leg among the processors read
};

const char* PlacementBasisName(PlacementBasis basis);  // "only one", "record", "one another"

// Runs that left a processor whose core turned busy throughout.
struct ProcessorMove {
    unsigned from = 0, to = 0;
    int runs = 0;        // runs of each kernel made on from, which count for nothing
    double seconds = 0;  // their wall time
};

struct Placement {
    PlacementBasis basis = PlacementBasis::OnlyOne;
    std::vector<CandidateReading> candidates;  // those read before the runs, in the order read
    unsigned chosen = 0;                       // where the runs began
    std::vector<ProcessorMove> moves;

    // The processor the figures' runs ran on: the last move's, or the choice.
    unsigned RanOn() const { return moves.empty() ? chosen : moves.back().to; }
};
