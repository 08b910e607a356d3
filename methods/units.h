// The units whose throughput bounds a method: what one product uses of
// each, declared by the method, and the limit that follows from what each
// unit costs on this processor. The costs are measured elsewhere, by loops
// of independent instructions of one kind; this is the arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>

// One kind of instruction, as the instruction check classifies it.
enum class Unit {
    Alu,        // add, sub, adc, neg, cmov, shifts, logic on general registers
    Imul,       // imul r64 (the low 64 bits)
    Mulx,       // mulx or mul r64: the 128-bit product
    Div,        // div r64
    Fmul,       // x87 fmul
    Fdiv,       // x87 fdiv
    Vector256,  // add, compare, min, logic, round on ymm
    Fma256,     // vmulpd and the FMAs on ymm
    Vector512,  // add, compare, min, logic, round on zmm
    Fma512,     // vmulpd and the FMAs on zmm
    Ifma512,    // vpmadd52luq, vpmadd52huq on zmm
    Instruction,  // every instruction of the loop, its count and branch too: what the front end passes
    Count,
};
constexpr std::size_t kUnitCount = static_cast<std::size_t>(Unit::Count);

// Units that share one set of ports: their times add up. The multiplier
// slots take IMUL and MULX alike; the FMA pipes take the vector multiplies
// of every width and IFMA.
enum class Port { Alus, Multiplier, Divider, X87Multiplier, X87Divider, VectorAlus, FmaPipes, FrontEnd, Count };
constexpr std::size_t kPortCount = static_cast<std::size_t>(Port::Count);

constexpr Port PortOf(Unit unit) {
    switch (unit) {
        case Unit::Alu: return Port::Alus;
        case Unit::Imul:
        case Unit::Mulx: return Port::Multiplier;
        case Unit::Div: return Port::Divider;
        case Unit::Fmul: return Port::X87Multiplier;
        case Unit::Fdiv: return Port::X87Divider;
        case Unit::Vector256:
        case Unit::Vector512: return Port::VectorAlus;
        case Unit::Instruction: return Port::FrontEnd;
        case Unit::Fma256:
        case Unit::Fma512:
        case Unit::Ifma512:
        case Unit::Count: break;
    }
    return Port::FmaPipes;
}

// "the multiplier", as the table names what binds a row.
const char* PortName(Port port);
// "imul", the name of a unit in the JSON and in the check's listing.
const char* UnitName(Unit unit);

// Instructions of each unit in one throughput iteration (loads, stores,
// register moves and the loop's own count are left out: none binds).
struct UnitMix {
    std::array<int, kUnitCount> perIteration{};

    constexpr UnitMix() = default;
    constexpr UnitMix(std::initializer_list<std::pair<Unit, int>> counts) {
        for (const auto& [unit, count] : counts) perIteration[static_cast<std::size_t>(unit)] += count;
    }
    constexpr int operator[](Unit unit) const { return perIteration[static_cast<std::size_t>(unit)]; }
    constexpr bool operator==(const UnitMix&) const = default;
};

// Core cycles per instruction of each unit, when nothing else runs; none
// for a unit not measured (the processor lacks it).
using UnitCosts = std::array<std::optional<double>, kUnitCount>;

// The fastest a loop of that mix can run: the busiest port's cycles per
// product, and which port that is. None when a unit it uses has no cost.
struct UnitBound {
    double cycles = 0;
    Port port = Port::Alus;
};
std::optional<UnitBound> BoundOf(const UnitMix& mix, int productsPerIteration, const UnitCosts& costs);

