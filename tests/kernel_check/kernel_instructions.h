// What SetKernelFpuMode and the two kernels must assemble to, instruction by
// instruction, written from the kernels' definition rather than from any
// assembler's output.
#pragma once

#include <string>
#include <vector>

#include "binary_image.h"
#include "routine_listing.h"

// Instructions before the loop body of either kernel: the first RDTSC, the
// two halves of Stamp, the counter and the 21 operand stores.
constexpr std::size_t kPrologueLength = 25;

ExpectedListing ExpectedSetKernelFpuMode();
ExpectedListing ExpectedShortKernel();
ExpectedListing ExpectedLongKernel();

struct RoutineReport {
    std::string routine;
    std::size_t instructions = 0;
    std::vector<std::string> problems;  // empty when the routine is exact
};

// Decodes the three routines from the image and compares each with its
// expected listing.
std::vector<RoutineReport> CheckKernelInstructions(const BinaryImage& image);

// The decoded listing of one routine; false, with error set, when the
// routine or the block cannot be found or decoded.
bool DecodeKernelRoutine(const BinaryImage& image, const std::string& routine, std::vector<DecodedInstruction>& listing,
                         std::string& error);
