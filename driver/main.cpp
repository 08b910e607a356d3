// test64: times the short and the long kernel once each and writes
// test64result.txt in the current directory. Arguments are ignored; nothing
// is printed unless the report cannot be written.
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "report_file.h"
#include "system_profile.h"
#include "version.h"

// test64 reads no argument, so its version is a string in the program,
// for `strings test64 | grep version` (and a resource on Windows).
[[gnu::used]] static const char kVersion[] = "test64 version " TEST64_VERSION;

int main() {
    // The temporary file exists before anything is measured, so that a
    // report that cannot be written costs no run.
    ReportFile file;
    if (const int error = CreateReport(file, kReportFileName)) {
        std::fprintf(stderr, "test64: cannot create %s: %s\n", kReportFileName, std::strerror(error));
        return 1;
    }

    std::int64_t shortCount = 0;
    std::int64_t longCount = 0;
    RunKernels(shortCount, longCount);

    char report[kReportCapacity];
    const std::size_t size = FormatReport(GlobalProfile.BrandText, shortCount, longCount, report);
    if (const int error = CommitReport(file, report, size)) {
        std::fprintf(stderr, "test64: cannot write %s: %s\n", kReportFileName, std::strerror(error));
        return 1;
    }
    return 0;
}
