// check-kernel-instructions FILE...: decodes SetKernelFpuMode and the two
// kernels from each built executable (ELF or PE) and compares them with
// the expected listings. Exit status 0 when every routine is exact.
#include <cstdio>

#include "binary_image.h"
#include "kernel_instructions.h"

int main(int argc, char** argv) {
    return CheckEachImage(argc, argv, [](const char* path, const BinaryImage& image) {
        bool exact = true;
        for (const RoutineReport& report : CheckKernelInstructions(image)) {
            if (report.problems.empty()) {
                std::printf("%s: %s: %zu instructions as expected\n", path, report.routine.c_str(),
                            report.instructions);
                continue;
            }
            exact = false;
            std::printf("%s: %s differs:\n", path, report.routine.c_str());
            for (const std::string& problem : report.problems) std::printf("  %s\n", problem.c_str());
        }
        return exact;
    });
}
