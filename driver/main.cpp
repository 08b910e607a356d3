// test64: times the short and the long kernel once each and writes
// test64result.txt in the current directory. Arguments are ignored; nothing
// is printed unless the report cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "driver.h"
#include "system_profile.h"

int main() {
    std::FILE* report = std::fopen(kReportFileName, "wb");
    if (report == nullptr) {
        std::fprintf(stderr, "test64: cannot create %s: %s\n", kReportFileName, std::strerror(errno));
        return 1;
    }

    std::int64_t shortCount = 0;
    std::int64_t longCount = 0;
    RunKernels(shortCount, longCount);

    if (!WriteAndClose(report, FormatReport(GlobalProfile.BrandText, shortCount, longCount))) {
        const int error = errno;
        DiscardPartialReport(kReportFileName);
        std::fprintf(stderr, "test64: cannot write %s: %s\n", kReportFileName, std::strerror(error));
        return 1;
    }
    return 0;
}
