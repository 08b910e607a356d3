// check-method-loops FILE...: counts, by unit, the methods' assembly loops
// in each built test64-stats (ELF or PE) against the mixes their variants
// declare, and the units' legs against what each divides by. Exit status 0
// when every loop is as declared.
#include <cstdio>

#include "method_loops.h"

int main(int argc, char** argv) {
    return CheckEachImage(argc, argv, [](const char* path, const BinaryImage& image) {
        bool exact = true;
        std::vector<LoopReport> reports = CheckMethodLoops(image);
        for (LoopReport& leg : CheckUnitLegs(image)) reports.push_back(std::move(leg));
        for (const LoopReport& report : reports) {
            std::printf("%s: %s: %s\n", path, report.routine.c_str(), report.problems.empty() ? "as declared" : "differs:");
            for (const std::string& problem : report.problems) std::printf("  %s\n", problem.c_str());
            exact = exact && report.problems.empty();
        }
        return exact;
    });
}
