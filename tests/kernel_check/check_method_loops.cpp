// check-method-loops FILE...: counts, by unit, the methods' assembly loops
// in each built test64-stats (ELF or PE) against the mixes their variants
// declare. Exit status 0 when every loop is as declared.
#include <cstdio>

#include "method_loops.h"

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
        for (const LoopReport& report : CheckMethodLoops(*image)) {
            std::printf("%s: %s: %s\n", argv[i], report.routine.c_str(),
                        report.problems.empty() ? "as declared" : "differs:");
            for (const std::string& problem : report.problems) std::printf("  %s\n", problem.c_str());
            exact = exact && report.problems.empty();
        }
    }
    return exact ? 0 : 1;
}
