#include "driver.h"

#include <filesystem>

#include "kernels.h"

namespace {

constexpr std::int64_t kProductsPerIteration = 7;
constexpr std::int64_t kIterationsPerRun = 10000;

}  // namespace

void RunKernels(std::int64_t& shortCount, std::int64_t& longCount) {
    SetKernelFpuMode();
    shortCount = RunShortKernel();
    longCount = RunLongKernel();
}

std::int64_t PerProductFigure(std::int64_t count) { return count / kProductsPerIteration / kIterationsPerRun; }

std::string FormatReport(const char* brandText, std::int64_t shortCount, std::int64_t longCount) {
    const std::string lines = std::string("CPU:") + brandText + "\n" +
                              "short=" + std::to_string(PerProductFigure(shortCount)) + "\n" +
                              "long=" + std::to_string(PerProductFigure(longCount)) + "\n";
    std::string report;
    for (char c : lines) {
        if (c == '\n') report += '\r';
        report += c;
    }
    return report;
}

bool WriteAndClose(std::FILE* file, const std::string& report) {
    const bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

void DiscardPartialReport(const char* fileName) {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(fileName, ignored)) std::filesystem::resize_file(fileName, 0, ignored);
}
