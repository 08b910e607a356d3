#include "driver.h"

#include <charconv>
#include <cstring>

#include "kernels.h"

namespace {

// The driver's own divisors, which must be the kernels' run.
constexpr std::int64_t kProductsPerIteration = 7;
constexpr std::int64_t kIterationsPerRun = 10000;
static_assert(kProductsPerIteration == KERNEL_PRODUCTS_PER_ITERATION);
static_assert(kIterationsPerRun == KERNEL_ITERATIONS_PER_RUN);

// Appends to a fixed buffer, turning each LF into CR LF; what does not fit
// is dropped, so the buffer can never overflow.
class ReportWriter {
public:
    explicit ReportWriter(char (&buffer)[kReportCapacity]) : buffer_(buffer) {}

    void Text(const char* text) {
        for (; *text != '\0'; ++text) {
            if (*text == '\n') Byte('\r');
            Byte(*text);
        }
    }

    void Number(std::int64_t value) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        *result.ptr = '\0';
        Text(digits);
    }

    std::size_t Size() const { return size_; }

private:
    void Byte(char c) {
        if (size_ < kReportCapacity) buffer_[size_++] = c;
    }

    char (&buffer_)[kReportCapacity];
    std::size_t size_ = 0;
};

}  // namespace

void RunKernels(std::int64_t& shortCount, std::int64_t& longCount) {
    SetKernelFpuMode();
    shortCount = RunShortKernel();
    longCount = RunLongKernel();
}

std::int64_t PerProductFigure(std::int64_t count) { return count / kProductsPerIteration / kIterationsPerRun; }

std::size_t FormatReport(const char* brandText, std::int64_t shortCount, std::int64_t longCount,
                         char (&report)[kReportCapacity]) {
    // The three lines' fixed parts take at most this much; the brand gets
    // what is left, so a long one cannot push the figures out.
    constexpr std::size_t kFixedPart = 4 + 2 + 6 + 20 + 2 + 5 + 20 + 2;
    char brand[kReportCapacity / 2 - kFixedPart];
    std::strncpy(brand, brandText, sizeof brand - 1);
    brand[sizeof brand - 1] = '\0';

    ReportWriter writer(report);
    writer.Text("CPU:");
    writer.Text(brand);
    writer.Text("\nshort=");
    writer.Number(PerProductFigure(shortCount));
    writer.Text("\nlong=");
    writer.Number(PerProductFigure(longCount));
    writer.Text("\n");
    return writer.Size();
}
