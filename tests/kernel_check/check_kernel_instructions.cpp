// check-kernel-instructions FILE...: decodes SetKernelFpuMode and the two
// kernels from each built executable (ELF or PE) and compares them with
// the expected listings. Exit status 0 when every routine is exact.
#include <cstdio>

#include "binary_image.h"
#include "kernel_instructions.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s EXECUTABLE...\n", argv[0]);
        return 2;
    }
    bool exact = true;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        auto image = BinaryImage::Load(argv[i], error);
        if (!image) {
            std::printf("%s\n", error.c_str());
            exact = false;
            continue;
        }
        for (const RoutineReport& report : CheckKernelInstructions(*image)) {
            if (report.problems.empty()) {
                std::printf("%s: %s: %zu instructions as expected\n", argv[i], report.routine.c_str(),
                            report.instructions);
                continue;
            }
            exact = false;
            std::printf("%s: %s differs:\n", argv[i], report.routine.c_str());
            for (const std::string& problem : report.problems) std::printf("  %s\n", problem.c_str());
        }
    }
    return exact ? 0 : 1;
}
